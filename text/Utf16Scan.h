// Vectorised scans over UTF-16 text: finding units, collapsing whitespace and
// narrowing ASCII to bytes.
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

inline __m128i load(const char16_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline std::size_t firstMarked(unsigned mask)
{
    return static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
}

// Scans four vectors per round while far from the end, then one, then units.
template <class Match, class MatchUnit>
inline std::size_t scan(const char16_t* text, std::size_t from, std::size_t size, Match match,
                        MatchUnit matchUnit)
{
    std::size_t i = from;
    while (i + 32 <= size) {
        const __m128i m0 = match(load(text + i));
        const __m128i m1 = match(load(text + i + 8));
        const __m128i m2 = match(load(text + i + 16));
        const __m128i m3 = match(load(text + i + 24));
        const __m128i any = _mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3));
        if (_mm_movemask_epi8(any) != 0) {
            const __m128i parts[4] = {m0, m1, m2, m3};
            for (std::size_t k = 0; k < 4; ++k) {
                const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(parts[k]));
                if (mask != 0) {
                    return i + 8 * k + firstMarked(mask);
                }
            }
        }
        i += 32;
    }
    while (i + 8 <= size) {
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(match(load(text + i))));
        if (mask != 0) {
            return i + firstMarked(mask);
        }
        i += 8;
    }
    for (; i < size; ++i) {
        if (matchUnit(text[i])) {
            return i;
        }
    }
    return size;
}

}  // namespace unit_search_detail

inline std::size_t findUnit(const char16_t* text, std::size_t from, std::size_t size, char16_t c)
{
    const __m128i needle = _mm_set1_epi16(static_cast<short>(c));
    return unit_search_detail::scan(
        text, from, size, [needle](__m128i v) { return _mm_cmpeq_epi16(v, needle); },
        [c](char16_t unit) { return unit == c; });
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
    const __m128i first = _mm_set1_epi16(static_cast<short>(a));
    const __m128i second = _mm_set1_epi16(static_cast<short>(b));
    return unit_search_detail::scan(
        text, from, size,
        [first, second](__m128i v) {
            return _mm_or_si128(_mm_cmpeq_epi16(v, first), _mm_cmpeq_epi16(v, second));
        },
        [a, b](char16_t unit) { return unit == a || unit == b; });
}

inline std::size_t findAnyOfFour(const char16_t* text, std::size_t from, std::size_t size,
                                 char16_t a, char16_t b, char16_t c, char16_t d)
{
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    const __m128i vc = _mm_set1_epi16(static_cast<short>(c));
    const __m128i vd = _mm_set1_epi16(static_cast<short>(d));
    return unit_search_detail::scan(
        text, from, size,
        [va, vb, vc, vd](__m128i v) {
            return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)),
                                _mm_or_si128(_mm_cmpeq_epi16(v, vc), _mm_cmpeq_epi16(v, vd)));
        },
        [a, b, c, d](char16_t unit) { return unit == a || unit == b || unit == c || unit == d; });
}

inline std::size_t findControlUnit(const char16_t* text, std::size_t from, std::size_t size)
{
    // A saturating subtraction leaves zero exactly for the units <= U+0020.
    const __m128i space = _mm_set1_epi16(0x20);
    const __m128i zero = _mm_setzero_si128();
    return unit_search_detail::scan(
        text, from, size,
        [space, zero](__m128i v) { return _mm_cmpeq_epi16(_mm_subs_epu16(v, space), zero); },
        [](char16_t unit) { return unit <= 0x20; });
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
