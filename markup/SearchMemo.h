// Remembering a search's answer over a text that never changes.
#pragma once

#include <cstddef>

namespace pictorel {

// Remembers the last answer of one search over a text that never changes:
// the first hit at or after From is Hit (npos: none up to the end). A later
// search starting inside [From, Hit] is answered at once, and one starting
// before From scans only the stretch up to From, so a walk that moves forward
// scans every stretch once, even where the sought unit never comes.
class TSearchMemo {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The first hit at or after `from`; `raw(from, end)` gives the first hit
    // starting in [from, end) or `end`, and `size` is the end of the text.
    template <class RawSearch>
    std::size_t Find(std::size_t from, std::size_t size, RawSearch raw);

private:
    std::size_t From = npos;
    std::size_t Hit = npos;
};

// --- implementation ---

template <class RawSearch>
std::size_t TSearchMemo::Find(std::size_t from, std::size_t size, RawSearch raw)
{
    if (from >= size) {
        return npos;
    }
    if (From != npos && from >= From && (Hit == npos || from <= Hit)) {
        return Hit;
    }
    if (From != npos && from < From) {
        const std::size_t hit = raw(from, From);
        if (hit == From) {
            From = from;
            return Hit;
        }
        // Keep the longer remembered stretch ahead.
        return hit;
    }
    const std::size_t hit = raw(from, size);
    From = from;
    Hit = hit == size ? npos : hit;
    return Hit;
}

}  // namespace pictorel
