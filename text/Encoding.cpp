/*
 * Converts between UTF-16 text, UTF-8 and Windows-1252. One 32-entry table covers the bytes 80..9F
 * in both directions, and every other byte below 100 stands for the code point of its own value.
 */
#include "text/Encoding.h"

#include <array>

#include "text/Unicode.h"
#include "text/Utf8.h"

namespace pictorel {

namespace {

// Bytes 80..9F of Windows-1252; the undefined ones keep their own value.
constexpr std::array<char16_t, 32> highControlBlock = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

void appendCodePointUtf8(std::string& out, char32_t c)
{
    // The value picks the length. For example U+00E9 gives C3 A9 (E9 >> 6 = 3, E9 & 3F = 29).
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char16_t windows1252ToUnit(std::uint8_t byte)
{
    // Only 80..9F differ from Latin-1, and every other byte is its own code point.
    if (byte >= 0x80 && byte <= 0x9F) {
        return highControlBlock[byte - 0x80];
    }
    return byte;
}

void appendUtf8(std::string& out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (isSurrogatePairAt(text, i)) {
            appendCodePointUtf8(out, surrogatePairValue(unit, text[i + 1]));
            ++i;
        } else if (isSurrogate(unit)) {
            appendCodePointUtf8(out, replacementCharacter);
        } else {
            appendCodePointUtf8(out, unit);
        }
    }
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // One byte per unit is the least the output can take, and longer output grows the string.
    out.reserve(text.size());
    appendUtf8(out, text);
    return out;
}

std::u16string utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // No well-formed sequence gives more units than it has bytes.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = nextCodePoint(text, pos);
        char16_t units[2];
        out.append(units, encodeUtf16(c == invalidUtf8 ? replacementCharacter : c, units));
    }
    return out;
}

std::string utf16ToAnsi(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // ASCII and A0..FF are the same byte in Windows-1252.
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
            out += static_cast<char>(unit);
            continue;
        }
        // Other units are looked up in the table in reverse. U+20AC gives 80, while U+0080 itself
        // is not in the table and gives '?'.
        char mapped = '?';
        for (std::size_t k = 0; k < highControlBlock.size(); ++k) {
            if (highControlBlock[k] == unit) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        // Both units of a pair are consumed for the single '?'.
        if (isSurrogatePairAt(text, i)) {
            ++i;
        }
        out += mapped;
    }
    return out;
}

}  // namespace pictorel
