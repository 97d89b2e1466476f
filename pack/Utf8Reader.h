// Strict UTF-8 decoding for the pack's texts, one code point at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace pictorel {

// Marks a byte that does not start a well-formed UTF-8 sequence.
inline constexpr char32_t InvalidUtf8 = 0xFFFFFFFF;

// Decodes the code point at `pos` and moves `pos` past it. Overlong forms,
// surrogates, values above U+10FFFF and cut sequences give InvalidUtf8 and
// move one byte only.
inline char32_t nextCodePoint(std::string_view text, std::size_t& pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length;
    char32_t value;
    char32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return InvalidUtf8;
    }
    if (text.size() - pos < length) {
        ++pos;
        return InvalidUtf8;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return InvalidUtf8;
        }
        value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return InvalidUtf8;
    }
    pos += length;
    return value;
}

inline bool isValidUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        if (nextCodePoint(text, pos) == InvalidUtf8) {
            return false;
        }
    }
    return true;
}

}  // namespace pictorel
