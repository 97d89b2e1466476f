// PNG's numbers: four bytes, most significant first.
#pragma once

#include <cstdint>
#include <vector>

namespace pictorel {

inline std::uint32_t bigEndian(const std::uint8_t* bytes)
{
    // Example: the bytes 00 00 01 02 give 258.
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | bytes[3];
}

inline void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // The inverse of bigEndian: 258 appends 00 00 01 02, and each uint8_t cast keeps only the low
    // byte.
    out.insert(out.end(), {std::uint8_t(value >> 24), std::uint8_t(value >> 16),
                           std::uint8_t(value >> 8), std::uint8_t(value)});
}

}  // namespace pictorel
