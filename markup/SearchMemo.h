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
class TSearchMemo {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The first hit at or after `from` in a text of `size` units, or npos;
    // `raw(from, end)` gives the first hit in [from, end), or `end`.
    template <class RawSearch>
    std::size_t Find(std::size_t from, std::size_t size, RawSearch raw);

    // Learnt elsewhere: no hit in [from, to). Kept when it reaches further
    // than what is known.
    void NoteNone(std::size_t from, std::size_t to);

private:
    std::size_t From = npos;
    std::size_t Clear = npos;
    bool HitKnown = false;
};

// --- implementation ---

template <class RawSearch>
std::size_t TSearchMemo::Find(std::size_t from, std::size_t size, RawSearch raw)
{
    if (from >= size) {
        return npos;
    }
    if (From != npos && from < From) {
        // Only the stretch before the known one is new.
        const std::size_t hit = raw(from, From);
        if (hit != From) {
            return hit;
        }
        From = from;
    }
    if (From != npos && from <= Clear) {
        if (!HitKnown) {
            const std::size_t hit = Clear >= size ? size : raw(Clear, size);
            Clear = hit == size ? npos : hit;
            HitKnown = true;
        }
        return Clear;
    }
    const std::size_t hit = raw(from, size);
    From = from;
    Clear = hit == size ? npos : hit;
    HitKnown = true;
    return Clear;
}

inline void TSearchMemo::NoteNone(std::size_t from, std::size_t to)
{
    if (from >= to) {
        return;
    }
    if (From != npos && From <= from && Clear >= to) {
        return;
    }
    if (From != npos && From <= from && from <= Clear && !HitKnown) {
        // Joins the stretch already known.
        Clear = to > Clear ? to : Clear;
        return;
    }
    From = from;
    Clear = to;
    HitKnown = false;
}

}  // namespace pictorel
