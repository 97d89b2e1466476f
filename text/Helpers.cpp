#include "text/Helpers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace pictorel {

namespace {

constexpr std::uint8_t Skip = 0xFF;

// RFC 4648 alphabet: symbol value per byte, Skip for every other byte.
constexpr std::array<std::uint8_t, 256> MakeDecodeTable()
{
    std::array<std::uint8_t, 256> table{};
    table.fill(Skip);
    constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t value = 0; value < 64; ++value) {
        table[static_cast<unsigned char>(Alphabet[value])] = value;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> Base64DecodeTable = MakeDecodeTable();

// The symbol value already moved to its place in a group of four; a skipped
// byte sets bit 31, which no valid group has.
constexpr std::array<std::uint32_t, 256> MakeShiftedTable(int shift)
{
    std::array<std::uint32_t, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) {
        const std::uint8_t value = Base64DecodeTable[b];
        table[b] = value == Skip ? 0xFFFFFFFFU : static_cast<std::uint32_t>(value) << shift;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> Symbol0 = MakeShiftedTable(18);
constexpr std::array<std::uint32_t, 256> Symbol1 = MakeShiftedTable(12);
constexpr std::array<std::uint32_t, 256> Symbol2 = MakeShiftedTable(6);
constexpr std::array<std::uint32_t, 256> Symbol3 = MakeShiftedTable(0);
constexpr std::uint32_t BadGroup = 0x80000000U;

inline std::uint32_t Group(const std::uint8_t* source)
{
    return Symbol0[source[0]] | Symbol1[source[1]] | Symbol2[source[2]] | Symbol3[source[3]];
}

inline void Store3(std::uint8_t* out, std::uint32_t group)
{
    out[0] = static_cast<std::uint8_t>(group >> 16);
    out[1] = static_cast<std::uint8_t>(group >> 8);
    out[2] = static_cast<std::uint8_t>(group);
}

// Writes the group's three bytes and one spare byte that the next store overwrites.
inline void Store4(std::uint8_t* out, std::uint32_t group)
{
    std::uint32_t bytes = group << 8;
    if constexpr (std::endian::native == std::endian::little) {
        bytes = __builtin_bswap32(bytes);
    }
    std::memcpy(out, &bytes, 4);
}

// Decodes whole groups of four symbols while the input holds nothing but
// symbols; stops before the first group with a byte outside the alphabet.
void DecodeCleanGroups(const std::uint8_t*& source, const std::uint8_t* end, std::uint8_t*& out)
{
    // Four-byte stores write one byte ahead; 20 source bytes left leave room for it.
    while (end - source >= 20) {
        const std::uint32_t a = Group(source);
        const std::uint32_t b = Group(source + 4);
        const std::uint32_t c = Group(source + 8);
        const std::uint32_t d = Group(source + 12);
        if (((a | b | c | d) & BadGroup) != 0) {
            break;
        }
        Store4(out, a);
        Store4(out + 3, b);
        Store4(out + 6, c);
        Store4(out + 9, d);
        source += 16;
        out += 12;
    }
    while (end - source >= 4) {
        const std::uint32_t a = Group(source);
        if ((a & BadGroup) != 0) {
            break;
        }
        Store3(out, a);
        source += 4;
        out += 3;
    }
}

}  // namespace

void TByteStream::Clear()
{
    Bytes.clear();
    Pos = 0;
}

void TByteStream::SetSize(std::size_t size)
{
    Bytes.resize(size);
    Pos = std::min(Pos, size);
}

void TByteStream::SetPosition(std::size_t position) { Pos = std::min(position, Bytes.size()); }

bool TByteStream::ReadByte(std::uint8_t& byte)
{
    if (Pos >= Bytes.size()) {
        return false;
    }
    byte = Bytes[Pos++];
    return true;
}

void TByteStream::Write(const void* data, std::size_t count)
{
    if (count == 0) {
        return;
    }
    if (Bytes.size() - Pos < count) {
        Bytes.resize(Pos + count);
    }
    std::memcpy(Bytes.data() + Pos, data, count);
    Pos += count;
}

void DecodeBase64Stream(TByteStream& source, TByteStream& destination)
{
    const std::size_t count = source.Size() - source.Position();
    const std::uint8_t* in = source.Data() + source.Position();
    const std::uint8_t* const end = in + count;

    // Room for the most that `count` bytes can give, floor(3 * count / 4), set aside once.
    const std::size_t start = destination.Position();
    destination.SetSize(start + count / 4 * 3 + count % 4 * 3 / 4);
    std::uint8_t* const outBegin = destination.Data() + start;
    std::uint8_t* out = outBegin;

    std::uint32_t accumulator = 0;
    int symbols = 0;
    while (in != end) {
        if (symbols == 0) {
            DecodeCleanGroups(in, end, out);
            if (in == end) {
                break;
            }
        }
        const std::uint8_t value = Base64DecodeTable[*in++];
        if (value == Skip) {
            continue;
        }
        accumulator = (accumulator << 6) | value;
        if (++symbols == 4) {
            Store3(out, accumulator);
            out += 3;
            accumulator = 0;
            symbols = 0;
        }
    }
    // A tail of two or three symbols gives one or two bytes; a lone one gives none.
    if (symbols >= 2) {
        accumulator <<= (4 - symbols) * 6;
        *out++ = static_cast<std::uint8_t>(accumulator >> 16);
        if (symbols == 3) {
            *out++ = static_cast<std::uint8_t>(accumulator >> 8);
        }
    }

    source.SetPosition(source.Size());
    const auto written = static_cast<std::size_t>(out - outBegin);
    destination.SetSize(start + written);
    destination.SetPosition(start + written);
}

}  // namespace pictorel
