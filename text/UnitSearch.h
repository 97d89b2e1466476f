// Fast search for one UTF-16 unit, for scanning long texts.
#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pictorel {

// Index of the first `unit` at or after `from`, or npos (also when `from`
// lies at or beyond the end).
inline std::size_t FindUnit(std::u16string_view text, char16_t unit, std::size_t from)
{
    const char16_t* data = text.data();
    const std::size_t size = text.size();
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi16(static_cast<short>(unit));
    // Two vectors a step: the loads overlap the compare of the first.
    for (; i + 16 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 8));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(a, needle), _mm_cmpeq_epi16(b, needle));
        if (_mm_movemask_epi8(hits) != 0) {
            break;
        }
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == unit) {
            return i;
        }
    }
    return std::u16string_view::npos;
}

}  // namespace pictorel
