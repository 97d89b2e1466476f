// The SSE2 forms of the scans in text/Utf16Scan.h, which includes this file
// when the target has SSE2: 16 bytes at a time, the rest left to the portable
// forms, with the same answers.
#pragma once

#include <emmintrin.h>

namespace pictorel {

namespace sse2_scan {

// Copies the wanted unit into every lane: sixteen byte lanes for char, eight 16-bit lanes for
// char16_t. Only these two unit types have definitions.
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

// Compares lane by lane at the unit's width and sets all bits of each lane that matches.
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

// An unaligned load, so text may start at any address. It always reads 16 bytes, which is why
// every caller checks that a whole vector lies before `end`.
template <class Unit>
inline __m128i load(const Unit* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Takes one bit per byte of the vector. For char16_t lanes each hit sets two neighbouring bits, so
// a bit index is divided by sizeof(Unit) to give a unit index.
inline unsigned marks(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

// The units up to U+0020: a saturating subtraction leaves zero exactly for them.
inline __m128i upToSpace(__m128i v)
{
    // For example, 0x20 - 0x20 gives 0, 0x09 saturates to 0 and 0x21 gives 1, so only units up to
    // 0x20 compare equal to zero.
    return _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(0x20)), _mm_setzero_si128());
}

// Bytes below 21 or above 7F (compared signed), or "&".
inline __m128i notPlainBytes(__m128i v)
{
    // Bytes 80..FF are negative as signed bytes, so they fall below 0x21 too and non-ASCII is
    // caught without a second compare. 0x7F stays plain, as it does in isPlainByte.
    return _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x21)),
                        _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
}

}  // namespace sse2_scan

// Keeps the portable list, whose contains() serves the unit-by-unit tail, and adds one splatted
// vector per wanted unit, so match() needs only N compares ORed together.
template <class Unit, std::size_t N>
struct UnitSet : portable_scan::UnitList<Unit, N> {
    explicit UnitSet(const char16_t (&units)[N]) : portable_scan::UnitList<Unit, N>(units)
    {
#pragma GCC unroll 8
        for (std::size_t k = 0; k < N; ++k) {
            vectors[k] = sse2_scan::splat<Unit>(units[k]);
        }
    }
    __m128i match(__m128i v) const
    {
        __m128i any = sse2_scan::equal<Unit>(v, vectors[0]);
#pragma GCC unroll 8
        for (std::size_t k = 1; k < N; ++k) {
            any = _mm_or_si128(any, sse2_scan::equal<Unit>(v, vectors[k]));
        }
        return any;
    }
    __m128i vectors[N];
};

// Keeps the portable contains() for the tail. match() compares 16-bit lanes, so this set serves
// char16_t text only.
struct UnitsUpToSpace : portable_scan::UnitsUpToSpace {
    __m128i match(__m128i v) const { return sse2_scan::upToSpace(v); }
};

// Four vectors per round while far from the end, then one, then single
// units, never past `end`.
template <bool fetchAhead, class Unit, class Set>
inline std::size_t findMatching(const Unit* text, std::size_t from, std::size_t end, const Set& set)
{
    // Sixteen lanes for char and eight for char16_t: either way one vector is 16 bytes.
    constexpr std::size_t lanes = 16 / sizeof(Unit);
    const auto first = [](unsigned mask) {
        // Only called with a nonzero mask, where __builtin_ctz is defined.
        return static_cast<std::size_t>(__builtin_ctz(mask)) / sizeof(Unit);
    };
    std::size_t i = from;
    // Each round covers 64 bytes and tests the OR of all four results once, so rounds without hits
    // cost a single branch.
    while (i + 4 * lanes <= end) {
        if constexpr (fetchAhead) {
            // The prefetch is only a hint and does not fault, so it may point past the end of the
            // text.
            _mm_prefetch(reinterpret_cast<const char*>(text + i) + 4096, _MM_HINT_T0);
        }
        const __m128i m0 = set.match(sse2_scan::load(text + i));
        const __m128i m1 = set.match(sse2_scan::load(text + i + lanes));
        const __m128i m2 = set.match(sse2_scan::load(text + i + 2 * lanes));
        const __m128i m3 = set.match(sse2_scan::load(text + i + 3 * lanes));
        if (sse2_scan::marks(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) != 0) {
            const __m128i parts[4] = {m0, m1, m2, m3};
            // The four parts are checked in order so the earliest hit wins. For example, a
            // char16_t hit in m2 with mask bit 6 gives i + 16 + 3.
            for (std::size_t k = 0; k < 4; ++k) {
                if (const unsigned mask = sse2_scan::marks(parts[k]); mask != 0) {
                    return i + k * lanes + first(mask);
                }
            }
        }
        i += 4 * lanes;
    }
    while (i + lanes <= end) {
        if (const unsigned mask = sse2_scan::marks(set.match(sse2_scan::load(text + i)));
            mask != 0) {
            return i + first(mask);
        }
        i += lanes;
    }
    // Fewer than `lanes` units remain; they go through set.contains one by one, so no load reads
    // past `end`.
    return portable_scan::findMatch(text, i, end, set);
}

template <class Unit, std::size_t N>
inline std::size_t findUnitNear(const Unit* text, std::size_t from, std::size_t end,
                                const char16_t (&units)[N])
{
    constexpr std::size_t lanes = 16 / sizeof(Unit);
    // With less than one vector left, the portable look covers what remains.
    if (from + lanes > end) {
        return portable_scan::findUnitNear(text, from, end, units);
    }
    // Looks at exactly one vector, the same 16-byte window as the portable form.
    const unsigned mask =
        sse2_scan::marks(UnitSet<Unit, N>(units).match(sse2_scan::load(text + from)));
    return mask == 0 ? static_cast<std::size_t>(-1)
                     : from + static_cast<std::size_t>(__builtin_ctz(mask)) / sizeof(Unit);
}

template <class Unit>
inline std::size_t findLastUnit(const Unit* units, std::size_t from, std::size_t end, char16_t c)
{
    constexpr std::size_t lanes = 16 / sizeof(Unit);
    const __m128i wanted = sse2_scan::splat<Unit>(c);
    // i is the exclusive end of the part not yet scanned; the scan moves back from `end` towards
    // `from`.
    std::size_t i = end;
    // Four vectors per round while none of them holds a hit.
    while (i >= from + 4 * lanes) {
        const __m128i any = _mm_or_si128(
            _mm_or_si128(sse2_scan::equal<Unit>(sse2_scan::load(units + i - lanes), wanted),
                         sse2_scan::equal<Unit>(sse2_scan::load(units + i - 2 * lanes), wanted)),
            _mm_or_si128(sse2_scan::equal<Unit>(sse2_scan::load(units + i - 3 * lanes), wanted),
                         sse2_scan::equal<Unit>(sse2_scan::load(units + i - 4 * lanes), wanted)));
        if (sse2_scan::marks(any) != 0) {
            // Leaves i at the end of the four vectors that hold a hit; the single-vector loop
            // below then finds the highest hit among them.
            break;
        }
        i -= 4 * lanes;
    }
    while (i >= from + lanes) {
        const unsigned mask =
            sse2_scan::marks(sse2_scan::equal<Unit>(sse2_scan::load(units + i - lanes), wanted));
        if (mask != 0) {
            // 31 - clz gives the highest set bit. For a char16_t hit in lane 5, bits 10 and 11 are
            // set, so 11 / 2 gives lane 5.
            return i - lanes + static_cast<std::size_t>(31 - __builtin_clz(mask)) / sizeof(Unit);
        }
        i -= lanes;
    }
    // The units between `from` and i, fewer than one vector, are searched backwards one by one.
    return portable_scan::findLastUnit(units, from, i, c);
}

inline std::size_t findNotPlainAscii(const char* text, std::size_t from, std::size_t end)
{
    std::size_t i = from;
    for (; i + 16 <= end; i += 16) {
        if (const unsigned mask =
                sse2_scan::marks(sse2_scan::notPlainBytes(sse2_scan::load(text + i)));
            mask != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(mask));
        }
    }
    return portable_scan::findNotPlainAscii(text, i, end);
}

inline std::size_t findNotPlain(const char16_t* text, std::size_t from, std::size_t end)
{
    const __m128i ampersand = _mm_set1_epi16(u'&');
    std::size_t i = from;
    for (; i + 8 <= end; i += 8) {
        const __m128i v = sse2_scan::load(text + i);
        const unsigned mask =
            sse2_scan::marks(_mm_or_si128(sse2_scan::upToSpace(v), _mm_cmpeq_epi16(v, ampersand)));
        if (mask != 0) {
            // Converts the byte bit into a unit index: bit 6 means unit 3.
            return i + static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
        }
    }
    return portable_scan::findNotPlain(text, i, end);
}

inline std::size_t widenPlainAscii(const char* in, std::size_t count, char16_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i v = sse2_scan::load(in + i);
        // Both halves are stored before the test, so up to 16 units past the returned count may be
        // written, always within `count`, as the header allows.
        sse2_scan::store(out + i, _mm_unpacklo_epi8(v, zero));
        sse2_scan::store(out + i + 8, _mm_unpackhi_epi8(v, zero));
        if (const unsigned mask = sse2_scan::marks(sse2_scan::notPlainBytes(v)); mask != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(mask));
        }
    }
    return i + portable_scan::widenPlainAscii(in + i, count - i, out + i);
}

inline std::size_t narrowAscii(const char16_t* in, std::size_t size, std::uint8_t* out)
{
    // Keeps the bits that make a unit 0x80 or more. Applying it to a OR b tests both vectors with
    // one compare.
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i a = sse2_scan::load(in + i);
        const __m128i b = sse2_scan::load(in + i + 8);
        const __m128i high = _mm_and_si128(_mm_or_si128(a, b), nonAscii);
        // The mask must be 0xFFFF, all eight lanes zero. Otherwise the loop breaks before storing,
        // and the portable loop narrows up to the first non-ASCII unit.
        if (sse2_scan::marks(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) {
            break;
        }
        // packus saturates values above 0xFF, but every lane here is below 0x80, so each byte
        // keeps its value.
        sse2_scan::store(out + i, _mm_packus_epi16(a, b));
    }
    return i + portable_scan::narrowAscii(in + i, size - i, out + i);
}

inline std::size_t widenPrintableAscii(const unsigned char* in, std::size_t count, char16_t* out)
{
    // Signed, so that bytes 80..FF count as below 21 too.
    const __m128i above = _mm_set1_epi8(0x21);
    const __m128i zero = _mm_setzero_si128();
    const auto widen = [zero](char16_t* to, __m128i bytes) {
        sse2_scan::store(to, _mm_unpacklo_epi8(bytes, zero));
        sse2_scan::store(to + 8, _mm_unpackhi_epi8(bytes, zero));
    };
    std::size_t i = 0;
    // Long runs (Base64 above all) 64 bytes at a time.
    while (i + 64 <= count) {
        const __m128i b0 = sse2_scan::load(in + i);
        const __m128i b1 = sse2_scan::load(in + i + 16);
        const __m128i b2 = sse2_scan::load(in + i + 32);
        const __m128i b3 = sse2_scan::load(in + i + 48);
        // Any byte below 0x21 among the 64 stops the fast loop before it writes anything, and the
        // single-vector loop then finds the exact byte.
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(b0, above), _mm_cmplt_epi8(b1, above)),
                         _mm_or_si128(_mm_cmplt_epi8(b2, above), _mm_cmplt_epi8(b3, above)));
        if (sse2_scan::marks(special) != 0) {
            break;
        }
        widen(out + i, b0);
        widen(out + i + 16, b1);
        widen(out + i + 32, b2);
        widen(out + i + 48, b3);
        i += 64;
    }
    while (i + 16 <= count) {
        const __m128i block = sse2_scan::load(in + i);
        const unsigned special = sse2_scan::marks(_mm_cmplt_epi8(block, above));
        // Widened before the check, so units past the returned count may be overwritten within
        // `count`.
        widen(out + i, block);
        if (special != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(special));
        }
        i += 16;
    }
    return i + portable_scan::widenPrintableAscii(in + i, count - i, out + i);
}

inline std::size_t copyUtf16AboveSpace(const unsigned char* in, std::size_t count, bool bigEndian,
                                       char16_t* out)
{
    std::size_t i = 0;
    while (i + 8 <= count) {
        // Sixteen bytes hold eight units. An x86 load reads each pair as little-endian; for
        // big-endian input the shifts swap the bytes, so bytes 00 41 load as 0x4100 and become
        // 0x0041.
        __m128i block = sse2_scan::load(in + 2 * i);
        if (bigEndian) {
            block = _mm_or_si128(_mm_slli_epi16(block, 8), _mm_srli_epi16(block, 8));
        }
        const unsigned special = sse2_scan::marks(sse2_scan::upToSpace(block));
        sse2_scan::store(out + i, block);
        if (special != 0) {
            // Halves the byte bit to give the unit index; the store above may already have written
            // units past it.
            return i + static_cast<std::size_t>(__builtin_ctz(special)) / 2;
        }
        i += 8;
    }
    return i + portable_scan::copyUtf16AboveSpace(in + 2 * i, count - i, bigEndian, out + i);
}

inline std::size_t countAsciiBytes(const unsigned char* in, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        // movemask collects the top bit of each byte, so a nonzero mask means a byte of 0x80 or
        // more, and ctz gives the first one.
        if (const unsigned high = sse2_scan::marks(sse2_scan::load(in + i)); high != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(high));
        }
    }
    return i + portable_scan::countAsciiBytes(in + i, count - i);
}

}  // namespace pictorel
