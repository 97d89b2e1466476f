/*
 * Escapes control characters in UTF-8 text byte by byte. C1 controls are recognised in their
 * two-byte form, 0xC2 followed by 0x80 to 0x9F. Every other byte passes unchanged, including the
 * rest of any multi-byte character.
 */
#include "cli/TerminalText.h"

#include <cstdio>

namespace pictorel {

std::string escapeControls(std::string_view text)
{
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        char escape[8];
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            safe += escape;
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u%04X",
                          static_cast<unsigned char>(text[i + 1]));
            safe += escape;
            ++i;
        } else {
            safe += text[i];
        }
    }
    return safe;
}

std::string escapeControlsPerLine(std::string_view text)
{
    std::string safe;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == text.npos ? text.size() : end;
        // Each line is escaped without its '\n', which would otherwise become \x0A. A final
        // newline adds no empty line after it.
        safe += escapeControls(text.substr(start, end - start));
        if (end < text.size()) {
            safe += '\n';
        }
        start = end + 1;
    }
    return safe;
}

}  // namespace pictorel
