// Remembering long inner-text walks, so that cells that share one far end
// are read once; not for callers.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace pictorel {

// Where a walk over tags stood: the tokenizer's state after it.
struct WalkEnd {
    std::size_t position = 0;
    bool done = false;
    std::u16string currentTag;
    std::size_t tagPosition = 0;
    std::size_t nameLength = 0;
};

// One inner-text walk from the tag at `first` up to `end` (the closing tag,
// a comment without end, or the end of the text): its pieces decoded and
// joined, and every checkpointEvery-th tag with the length joined before it.
// A walk from any later tag it passed, for the same name, ends alike and
// reads a tail of the same pieces.
struct InnerTextWalk {
    static constexpr std::size_t checkpointEvery = 16;

    std::u16string name;
    std::size_t first = 0;
    // The "<" the walk stopped at; npos when it ran to the end of the text.
    std::size_t stop = 0;
    std::u16string joined;
    std::vector<std::pair<std::size_t, std::size_t>> checkpoints;
    WalkEnd end;

    // Whether a walk for `tagName` from the tag at `tag` is this one's tail.
    bool covers(const std::u16string& tagName, std::size_t tag) const
    {
        return !checkpoints.empty() && first <= tag && tag < stop && name == tagName;
    }
    // The last checkpoint at or before `tag`.
    std::pair<std::size_t, std::size_t> checkpointBefore(std::size_t tag) const
    {
        const auto after =
            std::upper_bound(checkpoints.begin(), checkpoints.end(), tag,
                             [](std::size_t t, const auto& point) { return t < point.first; });
        return *(after - 1);
    }
};

// The latest few long walks, one per name at most: the names whose cells the
// program reads are few.
class InnerTextMemo {
public:
    // Walks over fewer tags are cheap to repeat and not kept.
    static constexpr std::size_t longWalk = 64;

    const InnerTextWalk* find(const std::u16string& tagName, std::size_t tag) const
    {
        for (const InnerTextWalk& walk : m_walks) {
            if (walk.covers(tagName, tag)) {
                return &walk;
            }
        }
        return nullptr;
    }
    void keep(InnerTextWalk walk)
    {
        std::size_t slot = m_next;
        for (std::size_t k = 0; k < m_walks.size(); ++k) {
            if (m_walks[k].name == walk.name) {
                slot = k;
            }
        }
        if (slot == m_next) {
            m_next = (m_next + 1) % m_walks.size();
        }
        m_walks[slot] = std::move(walk);
    }

private:
    std::array<InnerTextWalk, 4> m_walks;
    std::size_t m_next = 0;
};

}  // namespace pictorel
