// The scans against plain loops, on random texts of every length around the
// vector widths. The scans read exact-size copies, so that AddressSanitizer
// sees a read past the end. Built twice: once as the target's build chooses,
// once with PICTOREL_PORTABLE_SCANS; header-only, so that each build tests
// its own path.
#include "text/Utf16Scan.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ExactBuffer.h"

using namespace pictorel;
using pictorel::testing::ExactBuffer;
using namespace std::string_view_literals;

namespace {

std::u16string randomText(std::mt19937& random, std::size_t length, std::u16string_view alphabet)
{
    std::u16string text(length, u'a');
    for (char16_t& unit : text) {
        unit = alphabet[random() % alphabet.size()];
    }
    return text;
}

// An exact-size heap copy: a scan that reads past the end reads past the
// allocation, where AddressSanitizer sees it.
template <class Unit>
std::unique_ptr<Unit[]> exactCopy(std::basic_string_view<Unit> text)
{
    auto copy = std::make_unique<Unit[]>(text.size());
    std::memcpy(copy.get(), text.data(), text.size() * sizeof(Unit));
    return copy;
}

template <class Match>
std::size_t naiveFind(std::u16string_view text, std::size_t from, std::size_t size, Match match)
{
    for (std::size_t i = from; i < size; ++i) {
        if (match(text[i])) {
            return i;
        }
    }
    return size;
}

TEST(Utf16Scan, FindsLikeAPlainLoop)
{
    std::mt19937 random(7);
    // Mostly one filler unit, so that hits are far apart and the wide loops run.
    const std::u16string_view alphabet =
        u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa>= /\x1f\x21\x8000\xffff-";
    for (int round = 0; round < 3000; ++round) {
        const std::u16string text = randomText(random, random() % 150, alphabet);
        const std::size_t size = text.size() == 0 ? 0 : random() % (text.size() + 1);
        const std::size_t from = random() % (size + 2);
        const ExactBuffer<char16_t> piece(std::u16string_view(text).substr(0, size));
        const char16_t* data = piece.data();
        const std::size_t greater =
            naiveFind(text, from, size, [](char16_t u) { return u == u'>'; });
        EXPECT_EQ(findUnit(data, from, size, u'>'), greater);
        EXPECT_EQ(findNearUnit(data, from, size, u'>'), greater);
        const auto scanStop = [](char16_t u) {
            return u == u'=' || u == u' ' || u == u'/' || u == u'>';
        };
        EXPECT_EQ(findUnitOf<true>(data, from, size, {u'=', u' ', u'/', u'>'}),
                  naiveFind(text, from, size, scanStop));
        const std::size_t near = naiveFind(text, from, std::min(size, from + 8), scanStop);
        EXPECT_EQ(findUnitNear(data, from, size, {u'=', u' ', u'/', u'>'}),
                  near < std::min(size, from + 8) ? near : std::size_t(-1));
        EXPECT_EQ(findControlUnit(data, from, size),
                  naiveFind(text, from, size, [](char16_t u) { return u <= 0x20; }));
        EXPECT_EQ(findNotPlain(data, from, size),
                  naiveFind(text, from, size, [](char16_t u) { return u <= 0x20 || u == u'&'; }));
        std::size_t last = std::size_t(-1);
        for (std::size_t i = from; i < size; ++i) {
            last = text[i] == u'>' ? i : last;
        }
        EXPECT_EQ(findLastUnit(data, from, size, u'>'), last);
    }
}

// The tokenizer's scans over a chart's own bytes, high bytes among them.
TEST(Utf16Scan, ByteScansFindLikeAPlainLoop)
{
    std::mt19937 random(17);
    const std::string_view alphabet = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa>= /&!¾ÿ"sv;
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 150, 'a');
        for (char& byte : text) {
            byte = alphabet[random() % alphabet.size()];
        }
        const std::size_t size = text.empty() ? 0 : random() % (text.size() + 1);
        const std::size_t from = random() % (size + 1);
        const ExactBuffer<char> piece(std::string_view(text).substr(0, size));
        const char* data = piece.data();
        const auto byteFind = [&](auto match) {
            std::size_t i = from;
            while (i < size && !match(static_cast<unsigned char>(text[i]))) {
                ++i;
            }
            return i;
        };
        // A byte 80..FF is sought as the unit U+0080..U+00FF.
        EXPECT_EQ(findUnitOf(data, from, size, {u'>', u'\u00be'}),
                  byteFind([](unsigned char b) { return b == '>' || b == 0xBE; }))
            << round;
        const std::size_t near = byteFind([](unsigned char b) { return b == '=' || b == 0xFF; });
        EXPECT_EQ(findUnitNear(data, from, size, {u'=', u'\u00ff'}),
                  near < std::min(size, from + 16) ? near : std::size_t(-1))
            << round;
        const auto notPlain = [](unsigned char b) { return b < 0x21 || b > 0x7F || b == '&'; };
        const std::size_t plain = byteFind(notPlain);
        EXPECT_EQ(findNotPlainAscii(data, from, size), plain) << round;
        ExactBuffer<char16_t> wide(size - from);
        ASSERT_EQ(widenPlainAscii(data + from, size - from, wide.data()), plain - from) << round;
        for (std::size_t i = from; i < plain; ++i) {
            ASSERT_EQ(wide.data()[i - from], text[i]) << round;
        }
        std::size_t last = std::size_t(-1);
        for (std::size_t i = from; i < size; ++i) {
            last = static_cast<unsigned char>(text[i]) == 0x80 ? i : last;
        }
        EXPECT_EQ(findLastUnit(data, from, size, u'\u0080'), last) << round;
        EXPECT_EQ(findNul(data, from, size), size) << round;
    }
}

TEST(Utf16Scan, CollapseWhitespaceInPiecesEqualsWhole)
{
    std::mt19937 random(3);
    for (int round = 0; round < 2000; ++round) {
        const std::u16string text =
            randomText(random, random() % 120, u"abcdefghijklmnopqrstuvwxyz \t\r\n\v\x00a0");
        std::u16string expected;
        bool ordinary = false;
        for (const char16_t unit : text) {
            if (unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n') {
                if (ordinary) {
                    expected += u' ';
                }
                ordinary = false;
            } else {
                expected += unit;
                ordinary = true;
            }
        }
        // In two pieces cut at a random point: the first in place, the second
        // into a buffer of its own.
        const std::size_t cut = random() % (text.size() + 1);
        ExactBuffer<char16_t> first(std::u16string_view(text).substr(0, cut));
        const ExactBuffer<char16_t> second(std::u16string_view(text).substr(cut));
        ExactBuffer<char16_t> secondOut(second.size());
        bool lastOrdinary = false;
        const std::size_t firstSize =
            collapseWhitespace(first.data(), first.size(), first.data(), lastOrdinary);
        const std::size_t secondSize =
            collapseWhitespace(second.data(), second.size(), secondOut.data(), lastOrdinary);
        EXPECT_EQ(std::u16string(first.view().substr(0, firstSize)) +
                      std::u16string(secondOut.view().substr(0, secondSize)),
                  expected)
            << round;
        EXPECT_EQ(lastOrdinary, ordinary);
    }
}

TEST(Utf16Scan, NarrowAsciiStopsAtTheFirstOtherUnit)
{
    std::mt19937 random(13);
    // 0x0100 and 0xFF80 have a byte that alone looks like ASCII.
    const std::u16string_view others = u"\x80\xff\x100\xff80\xd83d";
    for (int round = 0; round < 3000; ++round) {
        std::u16string text =
            randomText(random, random() % 100, u"abcdefghijklmnopqrstuvwxyz0123456789 <>\x7f");
        if (!text.empty() && random() % 3 != 0) {
            text[random() % text.size()] = others[random() % others.size()];
        }
        std::size_t expected = 0;
        while (expected < text.size() && text[expected] < 0x80) {
            ++expected;
        }
        const ExactBuffer<char16_t> in{std::u16string_view(text)};
        ExactBuffer<std::uint8_t> out(text.size());
        ASSERT_EQ(narrowAscii(in.data(), in.size(), out.data()), expected) << round;
        for (std::size_t i = 0; i < expected; ++i) {
            ASSERT_EQ(out.data()[i], text[i]) << round << " " << i;
        }
    }
}

TEST(Utf16Scan, DecodingRunsLikeAPlainLoop)
{
    std::mt19937 random(13);
    const std::string_view alphabet =
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\x20\x21\x7F\x80\xFF\x00\x09"sv;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(random() % 160, 'A');
        for (char& byte : bytes) {
            byte = alphabet[random() % alphabet.size()];
        }
        const auto exact = exactCopy(std::string_view(bytes));
        const auto* in = reinterpret_cast<const unsigned char*>(exact.get());
        const std::size_t count = bytes.size();

        std::size_t printable = 0;
        while (printable < count && in[printable] >= 0x21 && in[printable] < 0x80) {
            ++printable;
        }
        auto out = std::make_unique<char16_t[]>(count);
        ASSERT_EQ(widenPrintableAscii(in, count, out.get()), printable) << round;
        for (std::size_t i = 0; i < printable; ++i) {
            ASSERT_EQ(out[i], in[i]) << round;
        }

        std::size_t ascii = 0;
        while (ascii < count && in[ascii] < 0x80) {
            ++ascii;
        }
        EXPECT_EQ(countAsciiBytes(in, count), ascii) << round;

        // The same bytes as UTF-16 pairs, both ways round.
        for (const bool bigEndian : {false, true}) {
            const std::size_t units = count / 2;
            std::size_t above = 0;
            const auto unitAt = [&](std::size_t i) {
                return bigEndian ? char16_t(in[2 * i] << 8 | in[2 * i + 1])
                                 : char16_t(in[2 * i + 1] << 8 | in[2 * i]);
            };
            while (above < units && unitAt(above) > 0x20) {
                ++above;
            }
            auto wide = std::make_unique<char16_t[]>(units);
            ASSERT_EQ(copyUtf16AboveSpace(in, units, bigEndian, wide.get()), above) << round;
            for (std::size_t i = 0; i < above; ++i) {
                ASSERT_EQ(wide[i], unitAt(i)) << round;
            }
        }
    }
}

}  // namespace
