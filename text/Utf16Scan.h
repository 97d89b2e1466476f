// Scans over UTF-16 text: finding units, collapsing whitespace and narrowing
// ASCII to bytes; and the tokenizer's searches over either a chart's own
// single bytes or UTF-16. Each scan has a portable form, one unit at a time,
// and where the target has SSE2 a vector form with the same answers, chosen
// when the program is built (PICTOREL_PORTABLE_SCANS forces the portable one).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace pictorel {

// The whitespace of a chart's text: TAB, LF, CR and SPACE, collapsed by the
// tokenizer and trimmed from names; every other unit is ordinary.
inline bool isChartWhitespace(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

namespace portable_scan {

// A unit as a UTF-16 value: a byte (Windows-1252) widened without mapping.
template <class Unit>
char16_t widened(Unit unit)
{
    return static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(unit));
}

// Which of N units.
template <class Unit, std::size_t N>
struct UnitList {
    explicit UnitList(const char16_t (&units)[N]) { std::copy(units, units + N, wanted); }
    bool contains(Unit unit) const
    {
        const char16_t value = widened(unit);
#pragma GCC unroll 8
        for (std::size_t k = 0; k < N; ++k) {
            if (value == wanted[k]) {
                return true;
            }
        }
        return false;
    }
    char16_t wanted[N];
};

// The UTF-16 units up to U+0020 (whitespace, U+0000 and the other controls).
struct UnitsUpToSpace {
    bool contains(char16_t unit) const { return unit <= 0x20; }
};

// The first unit in text[from, end) that `set` contains, or `end`.
template <class Unit, class Set>
std::size_t findMatch(const Unit* text, std::size_t from, std::size_t end, const Set& set)
{
    for (std::size_t i = from; i < end; ++i) {
        if (set.contains(text[i])) {
            return i;
        }
    }
    return end;
}

// The first of the units among the next 16 bytes of text[from, end), or
// std::size_t(-1): a look for hits that mostly stand close by.
template <class Unit, std::size_t N>
std::size_t findUnitNear(const Unit* text, std::size_t from, std::size_t end,
                         const char16_t (&units)[N])
{
    const std::size_t stop = std::min(end, from + 16 / sizeof(Unit));
    const std::size_t hit = findMatch(text, from, stop, UnitList<Unit, N>(units));
    return hit < stop ? hit : static_cast<std::size_t>(-1);
}

// The last `c` in units[from, end), or std::size_t(-1) when there is none.
template <class Unit>
std::size_t findLastUnit(const Unit* units, std::size_t from, std::size_t end, char16_t c)
{
    for (std::size_t i = end; i > from; --i) {
        if (widened(units[i - 1]) == c) {
            return i - 1;
        }
    }
    return static_cast<std::size_t>(-1);
}

// A byte 21..7F but "&": one that stands for itself in every single-byte
// decoding and starts no reference.
inline bool isPlainByte(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return value >= 0x21 && value < 0x80 && value != '&';
}

// The first unit in text[from, end) that is not printable ASCII or is "&",
// or `end`.
inline std::size_t findNotPlainAscii(const char* text, std::size_t from, std::size_t end)
{
    const auto stop = std::find_if_not(text + from, text + end, isPlainByte);
    return static_cast<std::size_t>(stop - text);
}

// The first unit in text[from, end) at or below SPACE or "&", or `end`.
inline std::size_t findNotPlain(const char16_t* text, std::size_t from, std::size_t end)
{
    for (std::size_t i = from; i < end; ++i) {
        if (text[i] <= u' ' || text[i] == u'&') {
            return i;
        }
    }
    return end;
}

// Widens the leading printable ASCII bytes but "&" of in[0, count) into
// `out` and returns how many there are; may write up to `count` units.
inline std::size_t widenPlainAscii(const char* in, std::size_t count, char16_t* out)
{
    std::size_t i = 0;
    for (; i < count && isPlainByte(in[i]); ++i) {
        out[i] = static_cast<unsigned char>(in[i]);
    }
    return i;
}

// Narrows units to bytes while all of them are ASCII; returns how many were
// narrowed.
inline std::size_t narrowAscii(const char16_t* in, std::size_t size, std::uint8_t* out)
{
    std::size_t i = 0;
    for (; i < size && in[i] < 0x80; ++i) {
        out[i] = static_cast<std::uint8_t>(in[i]);
    }
    return i;
}

// Widens the leading bytes 21..7F of in[0, count) (printable ASCII, which
// every single-byte decoding keeps as it is) into `out` and returns how many
// there are; may write up to `count` units.
inline std::size_t widenPrintableAscii(const unsigned char* in, std::size_t count, char16_t* out)
{
    std::size_t i = 0;
    for (; i < count && in[i] >= 0x21 && in[i] < 0x80; ++i) {
        out[i] = in[i];
    }
    return i;
}

// Copies the leading UTF-16 units above U+0020 of the `count` units at `in`
// (byte pairs, big-endian or not) into `out` and returns how many there are;
// may write up to `count` units.
inline std::size_t copyUtf16AboveSpace(const unsigned char* in, std::size_t count, bool bigEndian,
                                       char16_t* out)
{
    std::size_t i = 0;
    for (; i < count; ++i) {
        const unsigned char first = in[2 * i];
        const unsigned char second = in[2 * i + 1];
        const auto unit = bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
        if (unit <= 0x20) {
            break;
        }
        out[i] = unit;
    }
    return i;
}

// The number of leading bytes below 80 in in[0, count).
inline std::size_t countAsciiBytes(const unsigned char* in, std::size_t count)
{
    std::size_t i = 0;
    for (; i < count && in[i] < 0x80; ++i) {
    }
    return i;
}

}  // namespace portable_scan

}  // namespace pictorel

#if defined(__SSE2__) && !defined(PICTOREL_PORTABLE_SCANS)
#include "text/detail/Utf16ScanSse2.h"
#else
namespace pictorel {
using portable_scan::copyUtf16AboveSpace;
using portable_scan::countAsciiBytes;
using portable_scan::findLastUnit;
using portable_scan::findNotPlain;
using portable_scan::findNotPlainAscii;
using portable_scan::findUnitNear;
using portable_scan::narrowAscii;
using portable_scan::UnitsUpToSpace;
using portable_scan::widenPlainAscii;
using portable_scan::widenPrintableAscii;
template <class Unit, std::size_t N>
using UnitSet = portable_scan::UnitList<Unit, N>;
// The first unit in text[from, end) that `set` contains, or `end`; asking
// for memory ahead is a vector path's business.
template <bool fetchAhead, class Unit, class Set>
std::size_t findMatching(const Unit* text, std::size_t from, std::size_t end, const Set& set)
{
    return portable_scan::findMatch(text, from, end, set);
}
}  // namespace pictorel
#endif

namespace pictorel {

// The first of the units in text[from, end), or `end`. With `fetchAhead` a
// vector path asks for the memory a page ahead as it goes: the processor
// does not fetch across pages by itself, which a long scan of a mapped file
// feels at every page.
template <bool fetchAhead = false, class Unit, std::size_t N>
inline std::size_t findUnitOf(const Unit* text, std::size_t from, std::size_t end,
                              const char16_t (&units)[N])
{
    return findMatching<fetchAhead>(text, from, end, UnitSet<Unit, N>(units));
}

// Offset of the first `c` in text[from, size), or `size` when there is none.
inline std::size_t findUnit(const char16_t* text, std::size_t from, std::size_t size, char16_t c)
{
    return findUnitOf(text, from, size, {c});
}

// As findUnit, but first one look at the next eight units, for searches whose
// hits mostly stand close by.
inline std::size_t findNearUnit(const char16_t* text, std::size_t from, std::size_t size,
                                char16_t c)
{
    const std::size_t near = findUnitNear(text, from, size, {c});
    return near != static_cast<std::size_t>(-1) ? near
                                                : findUnit(text, std::min(from + 8, size), size, c);
}

// Offset of the first unit at or below U+0020 (whitespace, U+0000 and the
// other control characters) in text[from, size), or `size` when there is none.
inline std::size_t findControlUnit(const char16_t* text, std::size_t from, std::size_t size)
{
    return findMatching<false>(text, from, size, UnitsUpToSpace{});
}

// The first 00 byte in units[from, end), or `end`.
inline std::size_t findNul(const char* units, std::size_t from, std::size_t end)
{
    const void* nul = std::memchr(units + from, 0, end - from);
    return nul == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(nul) - units);
}

// The first 00 unit in units[from, end), or `end`.
inline std::size_t findNul(const char16_t* units, std::size_t from, std::size_t end)
{
    return findUnitOf(units, from, end, {u'\0'});
}

// Writes `in` with every whitespace run after an ordinary unit collapsed to one
// SPACE and whitespace after no ordinary unit dropped; returns the count written.
// `lastOrdinary` carries over between calls, so a text collapsed piece by piece
// gives the same result as collapsed whole. `out` may equal `in`.
inline std::size_t collapseWhitespace(const char16_t* in, std::size_t size, char16_t* out,
                                      bool& lastOrdinary)
{
    std::size_t read = 0;
    std::size_t written = 0;
    while (read < size) {
        // Runs of ordinary units are copied whole; out never overtakes in.
        const std::size_t stop = findControlUnit(in, read, size);
        if (stop > read) {
            std::memmove(out + written, in + read, (stop - read) * sizeof(char16_t));
            written += stop - read;
            read = stop;
            lastOrdinary = true;
        }
        if (read == size) {
            break;
        }
        const char16_t unit = in[read++];
        if (isChartWhitespace(unit)) {
            if (lastOrdinary) {
                out[written++] = u' ';
                lastOrdinary = false;
            }
        } else {
            out[written++] = unit;
            lastOrdinary = true;
        }
    }
    return written;
}

}  // namespace pictorel
