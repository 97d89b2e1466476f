/*
 * Quotes a UTF-8 text for JSON by decoding it code point by code point, so each byte that cannot
 * be decoded becomes U+FFFD before it is encoded again.
 */
#include "text/JsonString.h"

#include <cstdio>

#include "text/Encoding.h"
#include "text/Unicode.h"
#include "text/Utf8.h"

namespace pictorel {

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = nextCodePoint(text, pos);
        if (c == invalidUtf8) {
            c = replacementCharacter;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        } else {
            appendCodePointUtf8(out, c);
        }
    }
    out += '"';
}

}  // namespace pictorel
