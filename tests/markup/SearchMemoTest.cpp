// The remembered search against a fresh one, for queries that mostly move
// forward with jumps back, as a tokenizer's do.
#include "markup/detail/SearchMemo.h"

#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

using namespace pictorel;

namespace {

TEST(SearchMemo, AnswersLikeAFreshSearch)
{
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        std::u16string text(1 + random() % 300, u'a');
        for (char16_t& unit : text) {
            unit = random() % 20 == 0 ? u'>' : u'a';
        }
        const auto raw = [&text](std::size_t from, std::size_t end) {
            return std::min(text.find(u'>', from), end);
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
