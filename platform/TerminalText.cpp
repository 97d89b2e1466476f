/*
 * Measures and trims UTF-8 text by the terminal cells it fills, and escapes control characters
 * before it is shown. nextCodePoint decodes one code point at a time, cellsOf looks it up in the
 * zero-width and double-width tables, and displayCells and cutToCells sum those widths;
 * escapeControls works byte by byte on its own.
 */
#include "platform/TerminalText.h"

#include <cstdio>

namespace pictorel {

namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Combining marks, joiners, variation selectors other than U+FE0F, tags.
constexpr CodePointRange zeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E},   {0x2060, 0x2064},   {0x20D0, 0x20FF}, {0xFE00, 0xFE0E},
    {0xFE20, 0xFE2F}, {0xE0000, 0xE007F}, {0xE0100, 0xE01EF},
};

// East Asian wide and full-width characters and the emoji shown wide.
constexpr CodePointRange doubleWidth[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F000, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool within(const CodePointRange (&ranges)[N], char32_t c)
{
    // A linear search, so the tables need no order; a range whose first equals its last holds one
    // code point.
    for (const CodePointRange& range : ranges) {
        if (c >= range.first && c <= range.last) {
            return true;
        }
    }
    return false;
}

// The code point at `at` (UTF-8), moving `at` past it; a byte that starts
// no well-formed sequence is one character of its own.
char32_t nextCodePoint(std::string_view text, std::size_t& at)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // Lead bytes 0x80 to 0xC1 (continuation bytes and overlong two-byte starts) and 0xF5 and above
    // take length 1, so they stand as characters of their own.
    const std::size_t length = lead < 0xC2   ? 1
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 1;
    // The lead keeps only the bits below its length marker: for length 3, 0x7F >> 3 is 0x0F, so
    // lead 0xE2 contributes 0x02.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        // A truncated or broken sequence yields just its lead byte and advances one byte, so the
        // bytes after it are read again as characters of their own.
        if (at + i >= text.size() || (byte(at + i) & 0xC0) != 0x80) {
            return byte(at++);
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return c;
}

// U+FE0F asks for the wide emoji form of the character before it, which
// some terminals show and others do not: it counts one cell.
std::size_t cellsOf(char32_t c)
{
    if (within(zeroWidth, c)) {
        return 0;
    }
    return within(doubleWidth, c) ? 2 : 1;
}

}  // namespace

std::string escapeControls(std::string_view text)
{
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        char escape[8];
        // C0 controls and DEL show as \xNN; a tab becomes \x09.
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

std::size_t displayCells(std::string_view text)
{
    std::size_t cells = 0;
    for (std::size_t at = 0; at < text.size();) {
        cells += cellsOf(nextCodePoint(text, at));
    }
    return cells;
}

std::string_view cutToCells(std::string_view text, std::size_t cells)
{
    std::size_t used = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        used += cellsOf(nextCodePoint(text, at));
        // Stops before the first character that would overflow, so a double-width character with
        // one cell left is dropped whole and the result may fill fewer cells than asked; the cut
        // never splits a sequence that nextCodePoint read as one.
        if (used > cells) {
            return text.substr(0, start);
        }
    }
    return text;
}

}  // namespace pictorel
