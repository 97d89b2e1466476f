#include "text/Base64.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(PICTOREL_PORTABLE_SCANS)
#include <tmmintrin.h>
#define PICTOREL_BASE64_SSSE3 1
#endif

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

// The 24 bits of a group (first symbol highest) as the word whose four bytes
// in memory are the group's three bytes and a zero: a group is stored by one
// four-byte copy. The bytes of a group's symbols do not overlap, so the word
// of a group is the OR of its symbols' words.
constexpr std::uint32_t storedWord(std::uint32_t bits)
{
    if constexpr (std::endian::native == std::endian::little) {
        return (bits >> 16) | (bits & 0xFF00U) | ((bits & 0xFFU) << 16);
    } else {
        return bits << 8;
    }
}

// The symbol's word at its place in a group of four; a skipped byte sets
// bit 31, which no group's word has.
constexpr std::array<std::uint32_t, 256> makePlacedTable(int place)
{
    std::array<std::uint32_t, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) {
        const std::uint8_t value = base64DecodeTable[b];
        table[b] = value == skip
                       ? 0xFFFFFFFFU
                       : storedWord(static_cast<std::uint32_t>(value) << (18 - 6 * place));
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> symbol0 = makePlacedTable(0);
constexpr std::array<std::uint32_t, 256> symbol1 = makePlacedTable(1);
constexpr std::array<std::uint32_t, 256> symbol2 = makePlacedTable(2);
constexpr std::array<std::uint32_t, 256> symbol3 = makePlacedTable(3);
constexpr std::uint32_t badGroup = 0x80000000U;

inline std::uint32_t groupWord(const std::uint8_t* source)
{
    return symbol0[source[0]] | symbol1[source[1]] | symbol2[source[2]] | symbol3[source[3]];
}

// Writes the group's three bytes and a spare one that the next store overwrites.
inline void store4(std::uint8_t* out, std::uint32_t word) { std::memcpy(out, &word, 4); }

inline void store3(std::uint8_t* out, std::uint32_t word) { std::memcpy(out, &word, 3); }

#ifdef PICTOREL_BASE64_SSSE3

// Sixteen symbols at a time where the processor has SSSE3 (looked up once
// when the program runs; the build assumes only SSE2).
//
// A byte is a symbol when its low nibble is among those that make a symbol
// with its high nibble: each high nibble's set of low nibbles gets a bit,
// lowNibbleBits[l] has the bits of the sets without l and highNibbleBits[h]
// the bit of h's set, so that the two share a bit exactly for a non-symbol.
struct NibbleTables {
    std::array<std::uint8_t, 16> low{};
    std::array<std::uint8_t, 16> high{};
};

constexpr NibbleTables makeNibbleTables()
{
    std::array<std::uint16_t, 16> lowsOf{};
    for (std::size_t b = 0; b < 128; ++b) {
        if (base64DecodeTable[b] != skip) {
            lowsOf[b >> 4] = static_cast<std::uint16_t>(lowsOf[b >> 4] | (1U << (b & 15)));
        }
    }
    std::array<std::uint16_t, 8> sets{};
    std::size_t setCount = 0;
    NibbleTables tables;
    for (std::size_t h = 0; h < 16; ++h) {
        std::size_t k = 0;
        while (k < setCount && sets[k] != lowsOf[h]) {
            ++k;
        }
        if (k == setCount) {
            sets[setCount++] = lowsOf[h];
        }
        tables.high[h] = static_cast<std::uint8_t>(1U << k);
    }
    for (std::size_t l = 0; l < 16; ++l) {
        for (std::size_t k = 0; k < setCount; ++k) {
            if ((sets[k] >> l & 1U) == 0) {
                tables.low[l] = static_cast<std::uint8_t>(tables.low[l] | (1U << k));
            }
        }
    }
    return tables;
}

constexpr NibbleTables nibbleTables = makeNibbleTables();

// What a symbol's byte is moved by to become its value, by its high nibble;
// '/' shares the high nibble of '+' and looks one entry lower.
constexpr std::array<std::int8_t, 16> makeShifts()
{
    std::array<std::int8_t, 16> shifts{};
    for (std::size_t b = 0; b < 128; ++b) {
        if (base64DecodeTable[b] != skip) {
            const std::size_t entry = b == '/' ? (b >> 4) - 1 : b >> 4;
            shifts[entry] = static_cast<std::int8_t>(base64DecodeTable[b] - static_cast<int>(b));
        }
    }
    return shifts;
}

constexpr std::array<std::int8_t, 16> shifts = makeShifts();

static_assert(shifts[('/' >> 4) - 1] == 63 - '/' && shifts['+' >> 4] == 62 - '+',
              "'/' needs an entry of its own, below that of '+'");

__m128i load16(const void* bytes) { return _mm_loadu_si128(static_cast<const __m128i*>(bytes)); }

// Non-zero bytes where the block holds a byte outside the alphabet.
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i clashes(__m128i bytes)
{
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi32(bytes, 4), nibble);
    return _mm_and_si128(
        _mm_shuffle_epi8(load16(nibbleTables.low.data()), _mm_and_si128(bytes, nibble)),
        _mm_shuffle_epi8(load16(nibbleTables.high.data()), high));
}

[[gnu::target("ssse3"), gnu::always_inline]] inline bool noClash(__m128i clashes)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi8(clashes, _mm_setzero_si128())) == 0xFFFF;
}

// The block's twelve bytes at `out`, and four zeros after them.
[[gnu::target("ssse3"), gnu::always_inline]] inline void storeBlock(std::uint8_t* out,
                                                                    __m128i bytes)
{
    const __m128i high = _mm_and_si128(_mm_srli_epi32(bytes, 4), _mm_set1_epi8(0x0F));
    const __m128i entry = _mm_add_epi8(high, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')));
    const __m128i values = _mm_add_epi8(bytes, _mm_shuffle_epi8(load16(shifts.data()), entry));
    // Symbol pairs to 12 bits, then pairs of those to 24, first symbol highest.
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    // The three bytes of each group, highest first; the last four are zero.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(groups, order));
}

// Decodes blocks of sixteen symbols; stops before the first block with a
// byte outside the alphabet. A store writes four bytes past the block's
// twelve: 24 source bytes left leave room for them.
[[gnu::target("ssse3")]] void decodeCleanBlocks(const std::uint8_t*& sourceAt,
                                                const std::uint8_t* end, std::uint8_t*& outAt)
{
    const std::uint8_t* source = sourceAt;
    std::uint8_t* out = outAt;
    // Two blocks a step, checked together.
    while (end - source >= 40) {
        const __m128i first = load16(source);
        const __m128i second = load16(source + 16);
        if (!noClash(_mm_or_si128(clashes(first), clashes(second)))) {
            break;
        }
        storeBlock(out, first);
        storeBlock(out + 12, second);
        source += 32;
        out += 24;
    }
    while (end - source >= 24) {
        const __m128i bytes = load16(source);
        if (!noClash(clashes(bytes))) {
            break;
        }
        storeBlock(out, bytes);
        source += 16;
        out += 12;
    }
    sourceAt = source;
    outAt = out;
}

bool detectSsse3()
{
    // Also from a static initialiser that may run before the runtime's own.
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}

const bool hasSsse3 = detectSsse3();

#endif

// Decodes whole groups of four symbols while the input holds nothing but
// symbols; stops before the first group with a byte outside the alphabet.
void decodeCleanGroups(const std::uint8_t*& sourceAt, const std::uint8_t* end, std::uint8_t*& outAt)
{
#ifdef PICTOREL_BASE64_SSSE3
    if (hasSsse3) {
        decodeCleanBlocks(sourceAt, end, outAt);
    }
#endif
    // Local copies: stores through `out` could otherwise change the pointers
    // as far as the compiler knows, and it would reload them after each.
    const std::uint8_t* source = sourceAt;
    std::uint8_t* out = outAt;
    // Four-byte stores write one byte ahead; 20 source bytes left leave room for it.
    while (end - source >= 20) {
        const std::uint32_t a = groupWord(source);
        const std::uint32_t b = groupWord(source + 4);
        const std::uint32_t c = groupWord(source + 8);
        const std::uint32_t d = groupWord(source + 12);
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
        const std::uint32_t a = groupWord(source);
        if ((a & badGroup) != 0) {
            break;
        }
        store3(out, a);
        source += 4;
        out += 3;
    }
    sourceAt = source;
    outAt = out;
}

// A decoding in progress: where its bytes go and the symbols of the group begun.
struct Decoding {
    std::uint8_t* out = nullptr;
    std::uint32_t accumulator = 0;
    int symbols = 0;

    // Decodes from `in` while the bytes are symbols or '=' ('=' skipped);
    // returns where it stopped (`end` when every byte was one).
    const std::uint8_t* symbolsOnly(const std::uint8_t* in, const std::uint8_t* end)
    {
        while (in != end) {
            if (symbols == 0) {
                decodeCleanGroups(in, end, out);
                if (in == end) {
                    break;
                }
            }
            const std::uint8_t value = base64DecodeTable[*in];
            if (value == skip) {
                if (*in != '=') {
                    return in;
                }
                ++in;
                continue;
            }
            ++in;
            take(value);
        }
        return end;
    }

    // Decodes the rest, skipping every byte outside the alphabet.
    void skipping(const std::uint8_t* in, const std::uint8_t* end)
    {
        while (in != end) {
            if (symbols == 0) {
                decodeCleanGroups(in, end, out);
                if (in == end) {
                    break;
                }
            }
            const std::uint8_t value = base64DecodeTable[*in++];
            if (value != skip) {
                take(value);
            }
        }
    }

    void take(std::uint8_t value)
    {
        accumulator = (accumulator << 6) | value;
        if (++symbols == 4) {
            store3(out, storedWord(accumulator));
            out += 3;
            accumulator = 0;
            symbols = 0;
        }
    }

    // A tail of two or three symbols gives one or two bytes; a lone one gives none.
    void finish()
    {
        if (symbols >= 2) {
            accumulator <<= (4 - symbols) * 6;
            *out++ = static_cast<std::uint8_t>(accumulator >> 16);
            if (symbols == 3) {
                *out++ = static_cast<std::uint8_t>(accumulator >> 8);
            }
        }
        accumulator = 0;
        symbols = 0;
    }
};

// The most that `count` bytes of text can give, floor(3 * count / 4).
constexpr std::size_t mostBytes(std::size_t count) { return count / 4 * 3 + count % 4 * 3 / 4; }

void endAt(ByteStream& destination, const std::uint8_t* out)
{
    const auto end = static_cast<std::size_t>(out - destination.data());
    destination.setSize(end);
    destination.setPosition(end);
}

// decodeBase64 of the text; whether every byte was a symbol or '='.
bool decode(const std::uint8_t* text, std::size_t count, ByteStream& destination)
{
    const std::uint8_t* const end = text + count;
    // Room set aside once for the most the text can give.
    const std::size_t start = destination.position();
    destination.setSize(start + mostBytes(count));
    Decoding decoding;
    decoding.out = destination.data() + start;
    const std::uint8_t* const stop = decoding.symbolsOnly(text, end);
    if (stop != end) {
        decoding.skipping(stop, end);
    }
    decoding.finish();
    endAt(destination, decoding.out);
    return stop == end;
}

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

std::size_t decodeBase64Run(const std::uint8_t* text, std::size_t count, ByteStream& destination)
{
    // The run's length is not known before it ends, and `count` may be far
    // more: room is set aside a stretch at a time.
    constexpr std::size_t stretch = std::size_t{1} << 16;
    const std::uint8_t* in = text;
    const std::uint8_t* const end = text + count;
    std::size_t written = destination.position();
    Decoding decoding;
    for (;;) {
        const std::uint8_t* const stretchEnd = in + std::min<std::size_t>(stretch, end - in);
        // With the up to three symbols of a group begun before; four spare.
        destination.setSize(written + mostBytes(static_cast<std::size_t>(stretchEnd - in) + 3) + 4);
        decoding.out = destination.data() + written;
        const std::uint8_t* const stop = decoding.symbolsOnly(in, stretchEnd);
        written = static_cast<std::size_t>(decoding.out - destination.data());
        in = stop;
        if (stop != stretchEnd || stretchEnd == end) {
            break;
        }
    }
    decoding.finish();
    endAt(destination, decoding.out);
    return static_cast<std::size_t>(in - text);
}

}  // namespace pictorel
