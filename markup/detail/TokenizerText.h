// The tokenizer's text and the remembered searches over it; not for callers.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "markup/HtmlTokenizer.h"
#include "markup/detail/SearchMemo.h"
#include "text/Utf16Scan.h"

namespace pictorel {

// Names are kept up to HtmlTokenizer::longestName units, a longer one cut
// and marked with ">", which no tag or attribute name holds: no name the
// program looks for comes near, and copying whole names that run over later
// tags would make a walk quadratic.
constexpr std::size_t longestName = 64;
constexpr char16_t cutNameMark = u'>';

// A document's own units (char: Windows-1252 bytes, char16_t: UTF-16) read
// as the whitespace-normalised text the tokenizer works on, without a copy.
//
// A document read from a file ends at its first 00 unit; that cut is found on
// the way, just ahead of what is read, so that the document is read in one
// pass. Indexes are the document's: index j is visible unless its unit is
// whitespace (TAB, LF, CR, SPACE) and j is 0 or follows whitespace, and the
// normalised text is exactly the visible units, whitespace shown as SPACE.
// Behind the document stand a line break when it was read from a file
// (reading ends the last line), then the final SPACE, which is always
// visible. Every search starts at a visible index; one for SPACE finds any
// whitespace. A search gives npos when nothing is found or it starts at or
// past the end.
template <class Unit>
class TokenizerText {
public:
    static constexpr std::size_t npos = SearchMemo::npos;

    // The `count` units at `units` (up to the first 00 when `cutAtNul`), kept
    // alive by `owner`.
    TokenizerText(const Unit* units, std::size_t count, std::shared_ptr<const void> owner,
                  bool lineBreakAtEnd, bool cutAtNul);

    // The index past the final SPACE; it moves back once a cut is found.
    std::size_t size() const { return m_size; }
    // The unit at i, whitespace as it stands; SPACE behind the document.
    char16_t at(std::size_t i) const
    {
        // Past the end checking could only move the end further back.
        if (i >= m_checked && i < m_count) {
            checkThrough(i + 1);
        }
        return i < m_count ? raw(i) : u' ';
    }
    bool isSpace(std::size_t i) const { return isChartWhitespace(at(i)); }
    // The first visible index after the whitespace at i.
    std::size_t afterSpace(std::size_t i) const;
    // The visible units of [begin, end) (cut at the end), whitespace as SPACE,
    // widened to UTF-16.
    std::u16string slice(std::size_t begin, std::size_t end) const;
    // The slice appended to `out`.
    void appendSlice(std::size_t begin, std::size_t end, std::u16string& out) const;
    // `out` set to the slice with A-Z lowered, in the storage it already has,
    // cut as longestName says.
    void assignLowered(std::size_t begin, std::size_t end, std::u16string& out) const;
    // Whether the `count` units at `a` and at `b` are alike with A-Z lowered.
    bool sameLowered(std::size_t a, std::size_t b, std::size_t count) const;
    // The slice appended to `out` when it is the document's units unchanged
    // and holds no "&" (inside the document, no unit up to SPACE, single
    // bytes all printable ASCII); false and `out` untouched otherwise.
    bool appendPlain(std::size_t begin, std::size_t end, std::u16string& out) const;
    // Whether `c` stands in the document's units of [begin, end).
    bool contains(char16_t c, std::size_t begin, std::size_t end) const;
    // The document's own bytes of [begin, end) when they are the slice
    // unchanged: a single-byte document, inside it, and printable ASCII
    // (no whitespace) without "&".
    bool plainBytes(std::size_t begin, std::size_t end, std::string_view& bytes) const;
    // The document's own bytes of [begin, end) in a single-byte document,
    // unchecked: the slice unchanged only where plainBytes would take them.
    bool rawBytes(std::size_t begin, std::size_t end, std::string_view& bytes) const;

    // The first `c` at or after `from`.
    std::size_t find(char16_t c, std::size_t from) const;
    // The first ">" or `c` (SPACE or "=") at or after `from`, whichever comes first.
    std::size_t findGreaterOr(char16_t c, std::size_t from) const;
    // As findGreaterOr, but past the last ">" a remembered search for `c` alone.
    std::size_t findTagStop(char16_t c, std::size_t from) const;
    // The first `quote` at or after `from`, noting that the stretch before it
    // holds no "<" when that is so.
    std::size_t findClosingQuote(char16_t quote, std::size_t from) const;
    // The quoted value starting at `begin` handed to `reader` in place: the
    // closing `quote` when the reader stopped there (what findClosingQuote
    // gives), and what it took is known to hold no 00 and no "<"; npos
    // otherwise, and always in a document that is not single-byte.
    std::size_t readInPlace(std::size_t begin, char16_t quote,
                            HtmlTokenizer::ValueReader& reader) const;
    // The first SPACE, "=", "/" or ">" at or after `from`.
    std::size_t findScanStop(std::size_t from) const;
    // The first "-->" starting at or after `from`.
    std::size_t findCommentEnd(std::size_t from) const;
    // Whether a ">" stands at or after `from`.
    bool greaterFollows(std::size_t from) const
    {
        if (m_lastGreater != npos && from <= m_lastGreater) {
            return true;
        }
        return m_checked < m_count && greaterFollowsUnchecked(from);
    }

private:
    static constexpr unsigned unitMask = sizeof(Unit) == 1 ? 0xFF : 0xFFFF;

    template <class Scan>
    std::size_t search(std::size_t from, std::size_t end, bool whitespace, const Scan& scan) const;
    // The first of `units` in the one vector's width from `from`, inside the
    // checked document, or npos: most hits are that close, and the look costs
    // less than the remembered search.
    template <std::size_t N>
    std::size_t nearHit(std::size_t from, const char16_t (&units)[N]) const;
    // The remembered search every finder shares: npos from the end on, the
    // memo's answer when it has one, else `near()`, else `scan` over the rest
    // through the memo (directly when `memo` is null).
    template <class Near, class Scan>
    std::size_t rememberedFind(SearchMemo* memo, std::size_t from, const Near& near,
                               const Scan& scan) const;
    // The unit at i < m_count as it stands, widened without mapping.
    char16_t raw(std::size_t i) const
    {
        return static_cast<char16_t>(static_cast<Unit>(m_units[i]) & unitMask);
    }
    SearchMemo* memoFor(char16_t c) const;

    // Looks for the cut up to `end` (and a little further), moving the end
    // of the document to it when found.
    void checkThrough(std::size_t end) const;
    // greaterFollows once the part checked so far holds no ">" at or after `from`.
    bool greaterFollowsUnchecked(std::size_t from) const;

    std::shared_ptr<const void> m_owner;
    const Unit* m_units;
    // The document's units, and the index past the final SPACE.
    mutable std::size_t m_count;
    mutable std::size_t m_size;
    std::size_t m_tail;
    // [0, m_checked) holds no 00 unit (or need not be checked).
    mutable std::size_t m_checked;
    // The last ">" in [0, m_checked), npos for none: no search for one needs
    // to go past it.
    mutable std::size_t m_lastGreater = npos;

    // Remembered searches for the units whose searches can run far.
    mutable SearchMemo m_lessMemo;
    mutable SearchMemo m_greaterMemo;
    mutable SearchMemo m_spaceMemo;
    mutable SearchMemo m_equalsMemo;
    mutable SearchMemo m_quoteMemo;
    mutable SearchMemo m_apostropheMemo;
    mutable SearchMemo m_commentEndMemo;
    mutable SearchMemo m_scanStopMemo;
    mutable SearchMemo m_greaterOrSpaceMemo;
    mutable SearchMemo m_greaterOrEqualsMemo;
};

}  // namespace pictorel
