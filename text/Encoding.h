// Conversions between UTF-16 text, UTF-8 and the ANSI code page (Windows-1252).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pictorel {

// The code point of a Windows-1252 byte; its five undefined bytes
// (81, 8D, 8F, 90, 9D) map to the code point of the same value.
char16_t windows1252ToUnit(std::uint8_t byte);

// One code point as UTF-8 (no check that it is a scalar value).
void appendCodePointUtf8(std::string& out, char32_t codePoint);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
void appendUtf8(std::string& out, std::u16string_view text);

// UTF-8 to UTF-16, for texts the program itself takes in (command lines,
// paths); each byte that does not start a well-formed sequence becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);

// One byte per UTF-16 unit in Windows-1252; a unit it cannot show becomes
// '?', and a surrogate pair becomes one '?'.
std::string utf16ToAnsi(std::u16string_view text);

}  // namespace pictorel
