#include "text/Base64.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace pictorel {

namespace {

constexpr std::uint8_t skip = 0xFF;

// RFC 4648 alphabet: symbol value per byte, `skip` for every other byte.
constexpr std::array<std::uint8_t, 256> makeDecodeTable()
{
    std::array<std::uint8_t, 256> table{};
    table.fill(skip);
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t value = 0; value < 64; ++value) {
        table[static_cast<unsigned char>(alphabet[value])] = value;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> base64DecodeTable = makeDecodeTable();

// The symbol value already moved to its place in a group of four; a skipped
// byte sets bit 31, which no valid group has.
constexpr std::array<std::uint32_t, 256> makeShiftedTable(int shift)
{
    std::array<std::uint32_t, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) {
        const std::uint8_t value = base64DecodeTable[b];
        table[b] = value == skip ? 0xFFFFFFFFU : static_cast<std::uint32_t>(value) << shift;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> symbol0 = makeShiftedTable(18);
constexpr std::array<std::uint32_t, 256> symbol1 = makeShiftedTable(12);
constexpr std::array<std::uint32_t, 256> symbol2 = makeShiftedTable(6);
constexpr std::array<std::uint32_t, 256> symbol3 = makeShiftedTable(0);
constexpr std::uint32_t badGroup = 0x80000000U;

inline std::uint32_t groupValue(const std::uint8_t* source)
{
    return symbol0[source[0]] | symbol1[source[1]] | symbol2[source[2]] | symbol3[source[3]];
}

inline void store3(std::uint8_t* out, std::uint32_t group)
{
    out[0] = static_cast<std::uint8_t>(group >> 16);
    out[1] = static_cast<std::uint8_t>(group >> 8);
    out[2] = static_cast<std::uint8_t>(group);
}

// Writes the group's three bytes and one spare byte that the next store overwrites.
inline void store4(std::uint8_t* out, std::uint32_t group)
{
    std::uint32_t bytes = group << 8;
    if constexpr (std::endian::native == std::endian::little) {
        bytes = __builtin_bswap32(bytes);
    }
    std::memcpy(out, &bytes, 4);
}

// Decodes whole groups of four symbols while the input holds nothing but
// symbols; stops before the first group with a byte outside the alphabet.
void decodeCleanGroups(const std::uint8_t*& source, const std::uint8_t* end, std::uint8_t*& out)
{
    // Four-byte stores write one byte ahead; 20 source bytes left leave room for it.
    while (end - source >= 20) {
        const std::uint32_t a = groupValue(source);
        const std::uint32_t b = groupValue(source + 4);
        const std::uint32_t c = groupValue(source + 8);
        const std::uint32_t d = groupValue(source + 12);
        if (((a | b | c | d) & badGroup) != 0) {
            break;
        }
        store4(out, a);
        store4(out + 3, b);
        store4(out + 6, c);
        store4(out + 9, d);
        source += 16;
        out += 12;
    }
    while (end - source >= 4) {
        const std::uint32_t a = groupValue(source);
        if ((a & badGroup) != 0) {
            break;
        }
        store3(out, a);
        source += 4;
        out += 3;
    }
}

// decodeBase64 of the text; whether every byte was a symbol or '='.
bool decode(const std::uint8_t* text, std::size_t count, ByteStream& destination);

}  // namespace

void decodeBase64(ByteStream& source, ByteStream& destination)
{
    decodeBase64(source.data() + source.position(), source.size() - source.position(), destination);
    source.setPosition(source.size());
}

void decodeBase64(const std::uint8_t* text, std::size_t count, ByteStream& destination)
{
    decode(text, count, destination);
}

bool decodeBase64Symbols(const std::uint8_t* text, std::size_t count, ByteStream& destination)
{
    return decode(text, count, destination);
}

namespace {

bool decode(const std::uint8_t* text, std::size_t count, ByteStream& destination)
{
    const std::uint8_t* in = text;
    const std::uint8_t* const end = in + count;

    // Room for the most that `count` bytes can give, floor(3 * count / 4), set aside once.
    const std::size_t start = destination.position();
    destination.setSize(start + count / 4 * 3 + count % 4 * 3 / 4);
    std::uint8_t* const outBegin = destination.data() + start;
    std::uint8_t* out = outBegin;

    std::uint32_t accumulator = 0;
    int symbols = 0;
    bool onlySymbols = true;
    while (in != end) {
        if (symbols == 0) {
            decodeCleanGroups(in, end, out);
            if (in == end) {
                break;
            }
        }
        const std::uint8_t value = base64DecodeTable[*in++];
        if (value == skip) {
            onlySymbols = onlySymbols && in[-1] == '=';
            continue;
        }
        accumulator = (accumulator << 6) | value;
        if (++symbols == 4) {
            store3(out, accumulator);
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

    const auto written = static_cast<std::size_t>(out - outBegin);
    destination.setSize(start + written);
    destination.setPosition(start + written);
    return onlySymbols;
}

}  // namespace

}  // namespace pictorel
