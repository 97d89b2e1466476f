// Documents' bytes and what reading them must give, written out plainly:
// the separate steps (decode by the mark, cut at U+0000) and inputs that are
// hard on a fused reader.
#pragma once

#include <string>
#include <vector>

#include "tests/support/Scratch.h"
#include "text/Encoding.h"

namespace pictorel::testing {

using namespace std::string_literals;

// Decodes by the leading mark alone. FF FE is little-endian UTF-16, FE FF is big-endian, and EF BB
// BF is UTF-8. Anything else, including a lone FE or just EF BB, is read as Windows-1252 byte by
// byte.
inline std::u16string referenceDecode(const std::string& bytes)
{
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::u16string text;
    if (bytes.size() >= 2 &&
        (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
        const bool big = byte(0) == 0xFE;
        // Units are taken in pairs after the two-byte mark, and an odd last byte is dropped: "ab"
        // plus "c" decodes to "ab".
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text +=
                big ? char16_t(byte(i) << 8 | byte(i + 1)) : char16_t(byte(i + 1) << 8 | byte(i));
        }
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        // Valid UTF-8 survives the round trip; anything invalid turns into U+FFFD.
        const std::string rest = bytes.substr(3);
        text = utf8ToUtf16(rest);
        // When re-encoding does not give back `rest`, the whole result is cleared, not only the
        // bad part. Decoding runs before any cut at U+0000, so bad bytes after a U+0000 still
        // leave nothing.
        if (utf16ToUtf8(text) != rest) {
            text.clear();
        }
    } else {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Each byte maps to one unit, so there are as many units as bytes.
            text += windows1252ToUnit(byte(i));
        }
    }
    return text;
}

inline bool referenceHasMark(const std::string& bytes)
{
    // compare clamps its length to the string, so an input shorter than a mark, the empty one
    // included, gives false without a size check.
    return bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0 ||
           bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
}

// The decoded units cut at the first U+0000.
inline std::u16string referenceUnits(const std::string& bytes)
{
    const std::u16string text = referenceDecode(bytes);
    // find gives npos when there is no U+0000, and substr(0, npos) keeps the whole text. With
    // U+0000 first, the result is empty.
    return text.substr(0, text.find(u'\0'));
}

inline std::string repeat(const std::string& piece, int count)
{
    // A count of zero or less gives an empty string.
    std::string text;
    for (int k = 0; k < count; ++k) {
        text += piece;
    }
    return text;
}

// One named input: `name` labels the case, and `bytes` is what gets read.
struct BytesCase {
    const char* name;
    std::string bytes;
};

inline std::vector<BytesCase> trickyInputs()
{
    // UTF-16 text with CR, LF and CRLF breaks, a letter outside ASCII, U+1F600 as a surrogate
    // pair, a tab, a run of 40 'w', and U+00A0 and U+0085. utf16Bytes adds the mark for each byte
    // order.
    const std::u16string wide = u"<a href='x'>\r\nA\u00E9\U0001F600 \t b\rc\n\n" +
                                std::u16string(40, u'w') + u" \u00A0\u0085 ";
    // Adjacent literals end a hex escape before a following a, b or c, which are hex digits the
    // escape would otherwise take in. Inputs holding a zero byte pass an explicit length, e.g. 8
    // for the mark, 'a', 'b', the zero and two more bytes. The lone-surrogate case gives the units
    // D800, 'b' and DC00.
    return {
        {"empty", ""},
        {"one letter", "a"},
        {"line breaks", "a\r\nb\rc\nd\r\r\ne\n\rf"},
        {"break at the end", "a\r"},
        {"only breaks", "\n\n\r\n"},
        {"U+0000 ends the text", std::string("x \0y\r\nz", 7)},
        {"U+0000 first", std::string("\0abc", 4)},
        {"whitespace runs", "  a  \t b \r\n \t"},
        {"long runs across blocks", repeat("0123456789abcdefghijklmno ", 5) + "\r\n" +
                                        repeat("x", 33) + "\r" + repeat(" ", 20)},
        {"long plain runs",
         repeat("iVBORw0KGgo+/=", 12) + "\r\n" + repeat("y", 70) + "\x80" + repeat("z", 64) + "\t"},
        {"a plain run of 64 ends the input", "\xCD\xCD\xCD" + repeat("A", 64)},
        {"long plain runs in UTF-8", "\xEF\xBB\xBF" + repeat("A", 100) + "\xC3\xA9" +
                                         repeat("B", 70) + "\xE2\x82" + repeat("C", 70)},
        {"Windows-1252 bytes", "\x80\x81\x8D\x9F\xA0\xE9\xFF abc \x85"},
        {"no mark: UTF-8 read as Windows-1252", "\xC3\xA9\xE2\x82\xAC"},
        {"two bytes of a UTF-8 mark", "\xEF\xBB"},
        {"UTF-8 mark only", "\xEF\xBB\xBF"},
        {"UTF-8", "\xEF\xBB\xBF<p>\xC3\xA9 \xE2\x82\xAC\r\n\xF0\x9F\x98\x80" + repeat("q", 20) +
                      "\xF4\x8F\xBF\xBF end"},
        {"UTF-8 U+0000 then valid", std::string("\xEF\xBB\xBF"
                                                "ab\0\xC3\xA9",
                                                8)},
        {"UTF-8 overlong",
         "\xEF\xBB\xBF"
         "a\xC0\x80"},
        {"UTF-8 overlong three bytes",
         "\xEF\xBB\xBF"
         "a\xE0\x9F\xBF"},
        {"UTF-8 surrogate",
         "\xEF\xBB\xBF"
         "a\xED\xA0\x80"},
        {"UTF-8 above U+10FFFF",
         "\xEF\xBB\xBF"
         "a\xF4\x90\x80\x80"},
        {"UTF-8 F5",
         "\xEF\xBB\xBF"
         "a\xF5\x80\x80\x80"},
        {"UTF-8 stray continuation",
         "\xEF\xBB\xBF"
         "a\x80"},
        {"UTF-8 truncated at the end",
         "\xEF\xBB\xBF"
         "a\xE2\x82"},
        {"UTF-8 truncated inside",
         "\xEF\xBB\xBF"
         "a\xE2\x82x" +
             repeat("y", 20)},
        {"UTF-8 invalid after U+0000", std::string("\xEF\xBB\xBF"
                                                   "ab\0\xFF",
                                                   7)},
        {"UTF-16 LE", utf16Bytes(wide, false)},
        {"UTF-16 BE", utf16Bytes(wide, true)},
        {"UTF-16 LE odd byte", utf16Bytes(u"ab", false) + "c"},
        {"UTF-16 BE odd byte", utf16Bytes(u"ab", true) + "c"},
        {"UTF-16 LE mark only", "\xFF\xFE"},
        {"UTF-16 BE lone surrogates", utf16Bytes(u"a", true) + "\xD8\x00\x00"
                                                               "b\xDC\x00"s},
        {"UTF-16 LE U+0000", utf16Bytes(std::u16string(u"ab\0cd", 5), false)},
        {"UTF-16 LE breaks", utf16Bytes(u"a\rb\r\nc\n", false)},
        {"lone FE", "\xFE"},
    };
}

}  // namespace pictorel::testing
