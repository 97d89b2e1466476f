// Small facts about UTF-16 units and code points that every decoder needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pictorel {

// U+FFFD, what stands for a character that cannot be read.
inline constexpr char32_t replacementCharacter = 0xFFFD;

// Taking char32_t lets a decoded code point be tested without narrowing it first.
constexpr bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool isSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Whether text[i] and text[i + 1] form a surrogate pair.
constexpr bool isSurrogatePairAt(std::u16string_view text, std::size_t i)
{
    return isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]);
}

// The code point of a high and a low surrogate.
constexpr char32_t surrogatePairValue(char16_t high, char16_t low)
{
    return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
}

// The value of a hexadecimal digit in either case, or -1 for any other unit.
constexpr int hexDigitValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9') {
        return unit - u'0';
    }
    if (unit >= u'A' && unit <= u'F') {
        return unit - u'A' + 10;
    }
    if (unit >= u'a' && unit <= u'f') {
        return unit - u'a' + 10;
    }
    return -1;
}

// Writes a code point as UTF-16 and returns how many units it took: one below
// 0x10000 (surrogates included), else a surrogate pair. Values above 0x10FFFF
// wrap, nothing is rejected.
constexpr std::size_t encodeUtf16(std::uint32_t codePoint, char16_t (&units)[2])
{
    if (codePoint < 0x10000) {
        units[0] = static_cast<char16_t>(codePoint);
        return 1;
    }
    const std::uint32_t offset = codePoint - 0x10000;
    units[0] = static_cast<char16_t>(0xD800 | ((offset >> 10) & 0x3FF));
    units[1] = static_cast<char16_t>(0xDC00 | (offset & 0x3FF));
    return 2;
}

}  // namespace pictorel
