// Remembering a search's answer over a text that never changes.
#pragma once

#include <cstddef>

namespace pictorel {

// Remembers what is known about one sought unit over a text that never
// changes: it does not occur in [From, Clear), and when Hit is known, it
// occurs at Hit = Clear (npos: nowhere after From). A search starting inside
// the known stretch is answered at once or goes on from its end, and one
// starting before it scans only up to its start, so a walk that moves forward
// scans every stretch once, even where the sought unit never comes.
class SearchMemo {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The first hit at or after `from` in a text of `size` units, or npos;
    // `raw(from, end)` gives the first hit in [from, end), or `end`.
    template <class RawSearch>
    std::size_t find(std::size_t from, std::size_t size, const RawSearch& raw);

    // Learnt elsewhere: no hit in [from, to). Kept when it reaches further
    // than what is known.
    void noteNone(std::size_t from, std::size_t to);

    // Whether the first hit at or after `from` is known without a search;
    // then `hit` is it (npos: none).
    bool known(std::size_t from, std::size_t& hit) const
    {
        if (m_hitKnown && m_from != npos && m_from <= from && from <= m_clear) {
            hit = m_clear;
            return true;
        }
        return false;
    }

private:
    std::size_t m_from = npos;
    std::size_t m_clear = npos;
    bool m_hitKnown = false;
};

// --- implementation ---

template <class RawSearch>
std::size_t SearchMemo::find(std::size_t from, std::size_t size, const RawSearch& raw)
{
    if (from >= size) {
        return npos;
    }
    if (m_from != npos && from < m_from) {
        // Only the stretch before the known one is new.
        const std::size_t hit = raw(from, m_from);
        if (hit != m_from) {
            return hit;
        }
        m_from = from;
    }
    if (m_from != npos && from <= m_clear) {
        if (!m_hitKnown) {
            const std::size_t hit = m_clear >= size ? size : raw(m_clear, size);
            m_clear = hit == size ? npos : hit;
            m_hitKnown = true;
        }
        return m_clear;
    }
    const std::size_t hit = raw(from, size);
    m_from = from;
    m_clear = hit == size ? npos : hit;
    m_hitKnown = true;
    return m_clear;
}

inline void SearchMemo::noteNone(std::size_t from, std::size_t to)
{
    if (from >= to) {
        return;
    }
    if (m_from != npos && m_from <= from && m_clear >= to) {
        return;
    }
    if (m_from != npos && m_from <= from && from <= m_clear && !m_hitKnown) {
        // Joins the stretch already known.
        m_clear = to > m_clear ? to : m_clear;
        return;
    }
    m_from = from;
    m_clear = to;
    m_hitKnown = false;
}

}  // namespace pictorel
