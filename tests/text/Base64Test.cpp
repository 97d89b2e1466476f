/*
 * Tests the Base64 decoder in three forms. One reads a ByteStream from the source's position and
 * writes at the destination's position. decodeBase64Symbols takes a raw buffer and also reports
 * whether any byte besides symbols and '=' appeared. decodeBase64Run takes a raw buffer, stops at
 * the first such byte and returns how many bytes it read. Expected bytes come either from fixed
 * cases or from decodeByteByByte, a slow reference that the random test compares with every form.
 */
#include "text/Base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace pictorel {
namespace {

using Bytes = std::vector<std::uint8_t>;

ByteStream streamOf(std::string_view text)
{
    ByteStream stream;
    stream.write(text.data(), text.size());
    // write leaves the position at the end, so the stream is rewound for the decoder to read from
    // its first byte.
    stream.setPosition(0);
    return stream;
}

Bytes content(const ByteStream& stream)
{
    return Bytes(stream.data(), stream.data() + stream.size());
}

Bytes decode(std::string_view text)
{
    ByteStream source = streamOf(text);
    ByteStream destination;
    decodeBase64(source, destination);
    // Both streams must end at their ends: the whole source read, and the destination's position
    // just past the last byte written.
    EXPECT_EQ(source.position(), source.size());
    EXPECT_EQ(destination.position(), destination.size());
    return content(destination);
}

// The rule itself, one byte at a time, to check the decoder's fast path against.
Bytes decodeByteByByte(std::string_view text)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    std::uint32_t accumulator = 0;
    int symbols = 0;
    for (const char c : text) {
        // Any byte outside the alphabet, '=' included, is skipped without closing the group, so
        // padding never ends decoding in this reference.
        const std::size_t value = alphabet.find(c);
        if (value == std::string::npos) {
            continue;
        }
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        if (++symbols == 4) {
            out.push_back(static_cast<std::uint8_t>(accumulator >> 16));
            out.push_back(static_cast<std::uint8_t>(accumulator >> 8));
            out.push_back(static_cast<std::uint8_t>(accumulator));
            accumulator = 0;
            symbols = 0;
        }
    }
    // One leftover symbol carries six bits and yields nothing; two yield one byte, three yield
    // two. For "QR==", Q=16 and R=17 give 0x411, shifted left by 12 to 0x411000; only 0x41 is kept
    // and R's low four bits are dropped.
    if (symbols >= 2) {
        accumulator <<= (4 - symbols) * 6;
        out.push_back(static_cast<std::uint8_t>(accumulator >> 16));
        if (symbols == 3) {
            out.push_back(static_cast<std::uint8_t>(accumulator >> 8));
        }
    }
    return out;
}

TEST(Base64, TailsSkipsAndPadding)
{
    // Padding is optional and a lone trailing symbol gives no byte. Spaces, line breaks, '='
    // inside the text, NUL, non-ASCII bytes, '-' and '_' are all skipped rather than rejected.
    const struct {
        std::string_view source;
        Bytes expected;
    } cases[] = {
        {"QUJD", {0x41, 0x42, 0x43}},
        {"QUI=", {0x41, 0x42}},
        {"QUI", {0x41, 0x42}},
        {"QQ==", {0x41}},
        {"QQ", {0x41}},
        {"Q", {}},
        {"QUJDQ", {0x41, 0x42, 0x43}},
        {"QUJDRA", {0x41, 0x42, 0x43, 0x44}},
        {"QUJDREU", {0x41, 0x42, 0x43, 0x44, 0x45}},
        {"QU JD", {0x41, 0x42, 0x43}},
        {"QU\r\nJD", {0x41, 0x42, 0x43}},
        {"Q=U=J=D", {0x41, 0x42, 0x43}},
        {"QR==", {0x41}},
        {"-_", {}},
        {"", {}},
        {"====", {}},
        {"+/+/", {0xFB, 0xFF, 0xBF}},
        {"QUJD\xC3\x80QUJD", {0x41, 0x42, 0x43, 0x41, 0x42, 0x43}},
        {std::string_view("QU\0JD", 5), {0x41, 0x42, 0x43}},
        // A skipped byte inside the fourth group of a 16-byte block.
        {"QUJDQUJDQUJDQU=JDQUJD",
         {0x41, 0x42, 0x43, 0x41, 0x42, 0x43, 0x41, 0x42, 0x43, 0x41, 0x42, 0x43, 0x41, 0x42,
          0x43}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.source), c.expected) << c.source;
    }
}

TEST(Base64, CleanInputGivesThreeQuartersOfItsLength)
{
    // Each symbol adds six bits and only whole bytes are kept: 5 symbols give 15/4 = 3 bytes, 6
    // give 18/4 = 4.
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string source;
        for (std::size_t i = 0; i < n; ++i) {
            source += "QUJDRkdI"[i % 8];
        }
        EXPECT_EQ(decode(source).size(), 3 * n / 4) << n;
    }
}

TEST(Base64, AgreesWithTheByteByByteRuleOnRandomInput)
{
    const std::string symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // A fixed seed lets any failing round be replayed from the round number in the message.
    std::mt19937 random(20240601);
    for (int round = 0; round < 3000; ++round) {
        // The first 2500 rounds stay under 120 bytes to vary the tails often; the last 500 reach
        // up to 4999 bytes.
        const std::size_t length = round < 2500 ? random() % 120 : random() % 5000;
        // From clean text to text with a foreign byte every few symbols.
        const unsigned foreignPerMille = round % 4 == 0 ? 0 : random() % 300;
        std::string source;
        for (std::size_t i = 0; i < length; ++i) {
            if (random() % 1000 < foreignPerMille) {
                // Padding in the middle is skipped like any foreign byte.
                source += random() % 2 == 0 ? '=' : static_cast<char>(random() % 256);
            } else {
                source += symbols[random() % 64];
            }
        }
        const Bytes expected = decodeByteByByte(source);
        ASSERT_EQ(decode(source), expected) << "round " << round << ": " << source;
        // The one-pass reading: the same bytes, and whether anything but symbols and '=' came by.
        ByteStream destination;
        const bool onlySymbols = decodeBase64Symbols(
            reinterpret_cast<const std::uint8_t*>(source.data()), source.size(), destination);
        ASSERT_EQ(content(destination), expected) << "round " << round;
        ASSERT_EQ(onlySymbols, source.find_first_not_of(symbols + "=") == std::string::npos)
            << "round " << round << ": " << source;
        // Read as a run: up to the first byte that is neither.
        const std::size_t run = std::min(source.find_first_not_of(symbols + "="), source.size());
        ByteStream runBytes;
        ASSERT_EQ(decodeBase64Run(reinterpret_cast<const std::uint8_t*>(source.data()),
                                  source.size(), runBytes),
                  run);
        ASSERT_EQ(content(runBytes), decodeByteByByte(source.substr(0, run))) << "round " << round;
    }
}

TEST(Base64, ARunLongerThanItsRoomGrowsItsRoom)
{
    // Groups that straddle the stretches room is set aside for, after a '='
    // moved them by one; a destination that held more before.
    std::string source;
    // The '=' replaces the symbol at index 10, so each 12-byte pattern after it sits one symbol
    // off the four-symbol group boundaries.
    for (std::size_t i = 0; source.size() < 300001; ++i) {
        source += i == 10 ? '=' : "QUJDRkdI+/09"[i % 12];
    }
    ByteStream destination;
    // The destination first holds 500000 bytes and is then emptied. It thus starts empty after
    // holding more than the 225000 bytes that 300000 symbols decode to.
    destination.write(std::string(500000, '\xA5').data(), 500000);
    destination.clear();
    // The apostrophe is neither a symbol nor '=', so the run must stop there, report source.size()
    // bytes read and leave the second copy alone.
    const std::string text = source + "'" + source;
    EXPECT_EQ(decodeBase64Run(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                              destination),
              source.size());
    EXPECT_EQ(content(destination), decodeByteByByte(source));
    EXPECT_EQ(destination.position(), destination.size());
}

TEST(Base64, ReadsFromTheSourcePositionAndWritesAtTheDestinations)
{
    ByteStream source = streamOf("xxQUJD");
    // Reading starts past "xx", which would otherwise count as symbols. Writing starts at position
    // 1, so the 0x01 already there is kept.
    source.setPosition(2);
    ByteStream destination;
    destination.write("\x01", 1);
    decodeBase64(source, destination);
    EXPECT_EQ(content(destination), (Bytes{0x01, 0x41, 0x42, 0x43}));
    EXPECT_EQ(destination.position(), 4U);
    EXPECT_EQ(source.position(), 6U);
}

}  // namespace
}  // namespace pictorel
