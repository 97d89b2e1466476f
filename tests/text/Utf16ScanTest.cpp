// The vectorised scans and the remembered searches against plain loops, on
// random texts of every length around the vector widths. The scans read
// exact-size copies, so that AddressSanitizer sees a read past the end.
#include "text/Utf16Scan.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "markup/SearchMemo.h"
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
        EXPECT_EQ(findEitherUnit(data, from, size, u'=', u' '),
                  naiveFind(text, from, size, [](char16_t u) { return u == u'=' || u == u' '; }));
        EXPECT_EQ(findAnyOfFour(data, from, size, u'=', u' ', u'/', u'>'),
                  naiveFind(text, from, size, [](char16_t u) {
                      return u == u'=' || u == u' ' || u == u'/' || u == u'>';
                  }));
        EXPECT_EQ(findControlUnit(data, from, size),
                  naiveFind(text, from, size, [](char16_t u) { return u <= 0x20; }));
    }
}

TEST(Utf16Scan, FindCommentClose)
{
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        const std::u16string text = randomText(random, random() % 80, u"--->a");
        const std::size_t from = random() % (text.size() + 1);
        const std::size_t end = from + random() % (text.size() + 2);
        std::size_t expected = end;
        for (std::size_t j = from; j < end && j + 3 <= text.size(); ++j) {
            if (text.compare(j, 3, u"-->") == 0) {
                expected = j;
                break;
            }
        }
        const ExactBuffer<char16_t> copy{std::u16string_view(text)};
        EXPECT_EQ(findCommentClose(copy.data(), copy.size(), from, end), expected) << round;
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

TEST(SearchMemo, AnswersLikeAFreshSearch)
{
    // Queries mostly move forward with jumps back, as a tokenizer's do.
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        const std::u16string text = randomText(random, 1 + random() % 300, u"aaaaaaaaaaaaaaaaaaa>");
        const auto raw = [&text](std::size_t from, std::size_t end) {
            return naiveFind(text, from, end, [](char16_t u) { return u == u'>'; });
        };
        SearchMemo memo;
        std::size_t from = 0;
        for (int query = 0; query < 60; ++query) {
            if (random() % 3 == 0) {
                // What another search learnt on the way: a stretch without a hit.
                const std::size_t start = random() % (text.size() + 1);
                const std::size_t firstHit = raw(start, text.size());
                memo.noteNone(start, start + random() % (firstHit - start + 1));
            }
            from = random() % 4 == 0 ? random() % (text.size() + 3) : from + random() % 20;
            const std::size_t fresh = raw(std::min(from, text.size()), text.size());
            const std::size_t expected =
                from >= text.size() || fresh == text.size() ? SearchMemo::npos : fresh;
            // What it knows without a search is the answer too.
            std::size_t known = 0;
            if (from < text.size() && memo.known(from, known)) {
                EXPECT_EQ(known, expected) << round << " " << query;
            }
            EXPECT_EQ(memo.find(from, text.size(), raw), expected) << round << " " << query;
        }
    }
}

}  // namespace
