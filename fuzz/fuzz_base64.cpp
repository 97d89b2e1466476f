// decodeBase64 against a plain reference decoder, from any start position
// and into a reused destination.
#include <array>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "text/Base64.h"

using namespace pictorel;

namespace {

int symbolValue(std::uint8_t byte)
{
    if (byte >= 'A' && byte <= 'Z')
        return byte - 'A';
    if (byte >= 'a' && byte <= 'z')
        return byte - 'a' + 26;
    if (byte >= '0' && byte <= '9')
        return byte - '0' + 52;
    if (byte == '+')
        return 62;
    if (byte == '/')
        return 63;
    return -1;
}

// Collects the 6-bit values and turns them into bits, 8 at a time.
std::vector<std::uint8_t> referenceDecode(const std::uint8_t* data, std::size_t size)
{
    std::vector<int> symbols;
    for (std::size_t i = 0; i < size; ++i) {
        const int value = symbolValue(data[i]);
        if (value >= 0)
            symbols.push_back(value);
    }
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        // A lone symbol after the last full group yields no byte.
        if (symbols.size() % 4 == 1 && i == symbols.size() - 1)
            break;
        bits = (bits << 6) | static_cast<std::uint32_t>(symbols[i]);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> count));
            bits &= (1u << count) - 1;
        }
    }
    return out;
}

void decode(ByteStream& source, std::size_t start, ByteStream& destination)
{
    source.setPosition(start);
    destination.clear();
    decodeBase64(source, destination);
    FUZZ_CHECK(source.position() == source.size());
    FUZZ_CHECK(destination.position() == destination.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t option = input.takeByte();
    const std::string_view text = input.rest();

    ByteStream source;
    source.write(text.data(), text.size());
    const std::size_t start =
        (option & 0x80) ? std::min<std::size_t>(option & 0x7F, text.size()) : 0;
    const auto* tail = reinterpret_cast<const std::uint8_t*>(text.data()) + start;
    const std::size_t tailSize = text.size() - start;

    std::size_t symbols = 0;
    for (std::size_t i = 0; i < tailSize; ++i) {
        symbols += symbolValue(tail[i]) >= 0;
    }
    constexpr std::array<std::size_t, 4> tailBytes = {0, 0, 1, 2};
    const std::size_t expectedSize = symbols / 4 * 3 + tailBytes[symbols % 4];
    const std::vector<std::uint8_t> expected = referenceDecode(tail, tailSize);
    FUZZ_CHECK(expected.size() == expectedSize);

    ByteStream destination;
    // A destination that held a larger picture before must come out the same.
    if (option & 0x40) {
        std::vector<std::uint8_t> junk(expectedSize + 7, 0xA5);
        destination.write(junk.data(), junk.size());
    }
    decode(source, start, destination);
    FUZZ_CHECK(destination.size() == expectedSize);
    FUZZ_CHECK(std::equal(expected.begin(), expected.end(), destination.data()));

    // Read as a run: up to the first byte that is neither a symbol nor '='.
    std::size_t run = 0;
    while (run < tailSize && (symbolValue(tail[run]) >= 0 || tail[run] == '=')) {
        ++run;
    }
    const std::vector<std::uint8_t> runExpected = referenceDecode(tail, run);
    destination.clear();
    FUZZ_CHECK(decodeBase64Run(tail, tailSize, destination) == run);
    FUZZ_CHECK(destination.size() == runExpected.size());
    FUZZ_CHECK(std::equal(runExpected.begin(), runExpected.end(), destination.data()));
    return 0;
}
