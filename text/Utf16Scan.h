// Vectorised scans over UTF-16 text: finding units, collapsing whitespace and
// narrowing ASCII to bytes; and the tokenizer's searches over either a
// chart's own single bytes or UTF-16.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace pictorel {

// Offset of the first `c` in text[from, size), or `size` when there is none.
inline std::size_t findUnit(const char16_t* text, std::size_t from, std::size_t size, char16_t c);

// As findUnit, but first one look at the next eight units, for searches whose
// hits mostly stand close by.
inline std::size_t findNearUnit(const char16_t* text, std::size_t from, std::size_t size,
                                char16_t c);

// Offset of the first `a` or `b` in text[from, size), or `size` when there is none.
inline std::size_t findEitherUnit(const char16_t* text, std::size_t from, std::size_t size,
                                  char16_t a, char16_t b);

// Offset of the first of four units in text[from, size), or `size` when there is none.
inline std::size_t findAnyOfFour(const char16_t* text, std::size_t from, std::size_t size,
                                 char16_t a, char16_t b, char16_t c, char16_t d);

// Offset of the first unit at or below U+0020 (whitespace, U+0000 and the
// other control characters) in text[from, size), or `size` when there is none.
inline std::size_t findControlUnit(const char16_t* text, std::size_t from, std::size_t size);

// Offset of the first "-->" that starts in text[from, end) and lies wholly
// inside text[0, size), or `end` when there is none.
inline std::size_t findCommentClose(const char16_t* text, std::size_t size, std::size_t from,
                                    std::size_t end);

// TAB, LF, CR and SPACE; every other unit is ordinary.
inline bool isWhitespaceUnit(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

// Writes `in` with every whitespace run after an ordinary unit collapsed to one
// SPACE and whitespace after no ordinary unit dropped; returns the count written.
// `lastOrdinary` carries over between calls, so a text collapsed piece by piece
// gives the same result as collapsed whole. `out` may equal `in`.
inline std::size_t collapseWhitespace(const char16_t* in, std::size_t size, char16_t* out,
                                      bool& lastOrdinary);

// Narrows units to bytes while all of them are ASCII, 16 at a time; returns
// how many were narrowed.
inline std::size_t narrowAscii(const char16_t* in, std::size_t size, std::uint8_t* out);
// Widens the leading bytes 21..7F of in[0, count) (printable ASCII, which
// every single-byte decoding keeps as it is) into `out` and returns how many
// there are; may write up to `count` units.
inline std::size_t widenPrintableAscii(const unsigned char* in, std::size_t count, char16_t* out);

// Copies the leading UTF-16 units above U+0020 of the `count` units at `in`
// (byte pairs, big-endian or not) into `out` and returns how many there are;
// may write up to `count` units.
inline std::size_t copyUtf16AboveSpace(const unsigned char* in, std::size_t count, bool bigEndian,
                                       char16_t* out);

// The number of leading bytes below 80 in in[0, count).
inline std::size_t countAsciiBytes(const unsigned char* in, std::size_t count);

// --- implementation ---

namespace unit_search_detail {

inline std::size_t firstMarked(unsigned mask)
{
    return static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
}

template <class Unit>
__m128i splat(char16_t c);
template <>
inline __m128i splat<char>(char16_t c)
{
    return _mm_set1_epi8(static_cast<char>(c));
}
template <>
inline __m128i splat<char16_t>(char16_t c)
{
    return _mm_set1_epi16(static_cast<short>(c));
}

template <class Unit>
__m128i equal(__m128i a, __m128i b);
template <>
inline __m128i equal<char>(__m128i a, __m128i b)
{
    return _mm_cmpeq_epi8(a, b);
}
template <>
inline __m128i equal<char16_t>(__m128i a, __m128i b)
{
    return _mm_cmpeq_epi16(a, b);
}

template <class Unit>
inline __m128i load(const Unit* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace unit_search_detail

// Which of N units; vectors and single units alike.
template <class Unit, std::size_t N>
struct UnitSet {
    explicit UnitSet(const char16_t (&units)[N])
    {
#pragma GCC unroll 8
        for (std::size_t k = 0; k < N; ++k) {
            wanted[k] = units[k];
            vectors[k] = unit_search_detail::splat<Unit>(units[k]);
        }
    }
    __m128i match(__m128i v) const
    {
        __m128i any = unit_search_detail::equal<Unit>(v, vectors[0]);
#pragma GCC unroll 8
        for (std::size_t k = 1; k < N; ++k) {
            any = _mm_or_si128(any, unit_search_detail::equal<Unit>(v, vectors[k]));
        }
        return any;
    }
    bool contains(Unit unit) const
    {
        const auto value = static_cast<char16_t>(unit & (sizeof(Unit) == 1 ? 0xFF : 0xFFFF));
#pragma GCC unroll 8
        for (std::size_t k = 0; k < N; ++k) {
            if (value == wanted[k]) {
                return true;
            }
        }
        return false;
    }
    char16_t wanted[N];
    __m128i vectors[N];
};

// The first unit in text[from, end) that `set` matches (a UnitSet, or any type
// with the same match and contains), or `end`; four vectors per round while
// far from the end, then one, then single units, never past `end`. With
// `fetchAhead` it asks for the memory a page ahead as it goes: the processor
// does not fetch across pages by itself, which a long scan of a mapped file
// feels at every page.
template <bool fetchAhead = false, class Unit, class Set>
inline std::size_t findMatch(const Unit* text, std::size_t from, std::size_t end, const Set& set)
{
    constexpr std::size_t lanes = 16 / sizeof(Unit);
    const auto first = [](unsigned mask) {
        return static_cast<std::size_t>(__builtin_ctz(mask)) / sizeof(Unit);
    };
    std::size_t i = from;
    while (i + 4 * lanes <= end) {
        if constexpr (fetchAhead) {
            _mm_prefetch(reinterpret_cast<const char*>(text + i) + 4096, _MM_HINT_T0);
        }
        const __m128i m0 = set.match(unit_search_detail::load(text + i));
        const __m128i m1 = set.match(unit_search_detail::load(text + i + lanes));
        const __m128i m2 = set.match(unit_search_detail::load(text + i + 2 * lanes));
        const __m128i m3 = set.match(unit_search_detail::load(text + i + 3 * lanes));
        const __m128i any = _mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3));
        if (_mm_movemask_epi8(any) != 0) {
            const __m128i parts[4] = {m0, m1, m2, m3};
            for (std::size_t k = 0; k < 4; ++k) {
                const auto mask = static_cast<unsigned>(_mm_movemask_epi8(parts[k]));
                if (mask != 0) {
                    return i + k * lanes + first(mask);
                }
            }
        }
        i += 4 * lanes;
    }
    while (i + lanes <= end) {
        const auto mask =
            static_cast<unsigned>(_mm_movemask_epi8(set.match(unit_search_detail::load(text + i))));
        if (mask != 0) {
            return i + first(mask);
        }
        i += lanes;
    }
    for (; i < end; ++i) {
        if (set.contains(text[i])) {
            return i;
        }
    }
    return end;
}

// The first of the units in text[from, end), or `end`.
template <bool fetchAhead = false, class Unit, std::size_t N>
inline std::size_t findUnitOf(const Unit* text, std::size_t from, std::size_t end,
                              const char16_t (&units)[N])
{
    return findMatch<fetchAhead>(text, from, end, UnitSet<Unit, N>(units));
}

// The matches of the set in the one vector at `p`, as _mm_movemask_epi8 marks
// them (sizeof(Unit) bits a unit).
template <class Unit, std::size_t N>
inline unsigned vectorMatches(const Unit* p, const UnitSet<Unit, N>& set)
{
    return static_cast<unsigned>(_mm_movemask_epi8(set.match(unit_search_detail::load(p))));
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

// The last `c` in units[from, end), or std::size_t(-1) when there is none.
inline std::size_t findLastUnit(const char* units, std::size_t from, std::size_t end, char16_t c)
{
#ifdef _WIN32
    // No memrchr in the Windows C library.
    for (std::size_t i = end; i > from; --i) {
        if (units[i - 1] == static_cast<char>(c)) {
            return i - 1;
        }
    }
    return static_cast<std::size_t>(-1);
#else
    const void* last = ::memrchr(units + from, static_cast<char>(c), end - from);
    return last == nullptr ? static_cast<std::size_t>(-1)
                           : static_cast<std::size_t>(static_cast<const char*>(last) - units);
#endif
}

inline std::size_t findLastUnit(const char16_t* units, std::size_t from, std::size_t end,
                                char16_t c)
{
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
    std::size_t i = end;
    while (i >= from + 8) {
        const auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi16(unit_search_detail::load(units + i - 8), wanted)));
        if (mask != 0) {
            return i - 8 + static_cast<std::size_t>(31 - __builtin_clz(mask)) / 2;
        }
        i -= 8;
    }
    for (; i > from; --i) {
        if (units[i - 1] == c) {
            return i - 1;
        }
    }
    return static_cast<std::size_t>(-1);
}

// The first unit in text[from, end) that is not printable ASCII or is "&",
// or `end`.
inline std::size_t findNotPlainAscii(const char* text, std::size_t from, std::size_t end)
{
    // Signed, so that bytes 80..FF count as below 21 too.
    const __m128i above = _mm_set1_epi8(0x21);
    const __m128i ampersand = _mm_set1_epi8('&');
    std::size_t i = from;
    for (; i + 16 <= end; i += 16) {
        const __m128i v = unit_search_detail::load(text + i);
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmplt_epi8(v, above), _mm_cmpeq_epi8(v, ampersand))));
        if (mask != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(mask));
        }
    }
    for (; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x21 || byte > 0x7F || byte == '&') {
            return i;
        }
    }
    return end;
}

// The first unit in text[from, end) at or below SPACE or "&", or `end`.
inline std::size_t findNotPlain(const char16_t* text, std::size_t from, std::size_t end)
{
    const __m128i space = _mm_set1_epi16(0x20);
    const __m128i ampersand = _mm_set1_epi16(u'&');
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = from;
    for (; i + 8 <= end; i += 8) {
        const __m128i v = unit_search_detail::load(text + i);
        // A saturating subtraction leaves zero exactly for the units <= U+0020.
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi16(_mm_subs_epu16(v, space), zero), _mm_cmpeq_epi16(v, ampersand))));
        if (mask != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
        }
    }
    for (; i < end; ++i) {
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
    // Signed, so that bytes 80..FF count as below 21 too.
    const __m128i above = _mm_set1_epi8(0x21);
    const __m128i ampersand = _mm_set1_epi8('&');
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i v = unit_search_detail::load(in + i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmplt_epi8(v, above), _mm_cmpeq_epi8(v, ampersand))));
        if (mask != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(mask));
        }
    }
    for (; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(in[i]);
        if (byte < 0x21 || byte > 0x7F || byte == '&') {
            return i;
        }
        out[i] = byte;
    }
    return count;
}

// The UTF-16 units up to U+0020, as a set for findMatch.
struct UnitsUpToSpace {
    __m128i match(__m128i v) const
    {
        // A saturating subtraction leaves zero exactly for the units <= U+0020.
        return _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(0x20)), _mm_setzero_si128());
    }
    bool contains(char16_t unit) const { return unit <= 0x20; }
};

inline std::size_t findUnit(const char16_t* text, std::size_t from, std::size_t size, char16_t c)
{
    return findUnitOf(text, from, size, {c});
}

inline std::size_t findNearUnit(const char16_t* text, std::size_t from, std::size_t size,
                                char16_t c)
{
    if (from + 8 > size) {
        return findUnit(text, from, size, c);
    }
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(
        unit_search_detail::load(text + from), _mm_set1_epi16(static_cast<short>(c)))));
    return mask != 0 ? from + unit_search_detail::firstMarked(mask)
                     : findUnit(text, from + 8, size, c);
}

inline std::size_t findEitherUnit(const char16_t* text, std::size_t from, std::size_t size,
                                  char16_t a, char16_t b)
{
    return findUnitOf(text, from, size, {a, b});
}

inline std::size_t findAnyOfFour(const char16_t* text, std::size_t from, std::size_t size,
                                 char16_t a, char16_t b, char16_t c, char16_t d)
{
    return findUnitOf(text, from, size, {a, b, c, d});
}

inline std::size_t findControlUnit(const char16_t* text, std::size_t from, std::size_t size)
{
    return findMatch(text, from, size, UnitsUpToSpace{});
}

inline std::size_t findCommentClose(const char16_t* text, std::size_t size, std::size_t from,
                                    std::size_t end)
{
    if (size < 3) {
        return end;
    }
    // A "-->" starting at j has its ">" at j + 2.
    const std::size_t lastStart = std::min(end, size - 2);
    std::size_t j = from;
    while (j < lastStart) {
        const std::size_t greater = findUnit(text, j + 2, lastStart + 2, u'>');
        if (greater == lastStart + 2) {
            break;
        }
        if (text[greater - 2] == u'-' && text[greater - 1] == u'-') {
            return greater - 2;
        }
        j = greater - 1;
    }
    return end;
}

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
        if (isWhitespaceUnit(unit)) {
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

inline std::size_t narrowAscii(const char16_t* in, std::size_t size, std::uint8_t* out)
{
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i a = unit_search_detail::load(in + i);
        const __m128i b = unit_search_detail::load(in + i + 8);
        const __m128i high = _mm_and_si128(_mm_or_si128(a, b), nonAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) {
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
    for (; i < size && in[i] < 0x80; ++i) {
        out[i] = static_cast<std::uint8_t>(in[i]);
    }
    return i;
}

inline std::size_t widenPrintableAscii(const unsigned char* in, std::size_t count, char16_t* out)
{
    // Signed, so that bytes 80..FF count as below 21 too.
    const __m128i above = _mm_set1_epi8(0x21);
    const __m128i zero = _mm_setzero_si128();
    const auto store = [zero](char16_t* to, __m128i bytes) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to) + 1, _mm_unpackhi_epi8(bytes, zero));
    };
    std::size_t i = 0;
    // Long runs (Base64 above all) 64 bytes at a time.
    while (i + 64 <= count) {
        const auto* block = reinterpret_cast<const __m128i*>(in + i);
        const __m128i b0 = _mm_loadu_si128(block);
        const __m128i b1 = _mm_loadu_si128(block + 1);
        const __m128i b2 = _mm_loadu_si128(block + 2);
        const __m128i b3 = _mm_loadu_si128(block + 3);
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(b0, above), _mm_cmplt_epi8(b1, above)),
                         _mm_or_si128(_mm_cmplt_epi8(b2, above), _mm_cmplt_epi8(b3, above)));
        if (_mm_movemask_epi8(special) != 0) {
            break;
        }
        store(out + i, b0);
        store(out + i + 16, b1);
        store(out + i + 32, b2);
        store(out + i + 48, b3);
        i += 64;
    }
    while (i + 16 <= count) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const unsigned special =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(block, above)));
        store(out + i, block);
        if (special != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(special));
        }
        i += 16;
    }
    for (; i < count && in[i] >= 0x21 && in[i] < 0x80; ++i) {
        out[i] = in[i];
    }
    return i;
}

inline std::size_t copyUtf16AboveSpace(const unsigned char* in, std::size_t count, bool bigEndian,
                                       char16_t* out)
{
    // A saturating subtraction leaves zero exactly for the units <= U+0020.
    const __m128i space = _mm_set1_epi16(0x20);
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    while (i + 8 <= count) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        if (bigEndian) {
            block = _mm_or_si128(_mm_slli_epi16(block, 8), _mm_srli_epi16(block, 8));
        }
        const unsigned special = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(block, space), zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), block);
        if (special != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(special)) / 2;
        }
        i += 8;
    }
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

inline std::size_t countAsciiBytes(const unsigned char* in, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const int high =
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        if (high != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        }
    }
    for (; i < count && in[i] < 0x80; ++i) {
    }
    return i;
}

}  // namespace pictorel
