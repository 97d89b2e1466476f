// The tokenizer's text and the remembered searches over it; not for callers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "markup/SearchMemo.h"

namespace pictorel {

// The text with A-Z lowered and every other unit kept.
inline std::u16string loweredAtoZ(std::u16string_view text)
{
    std::u16string lower(text);
    for (char16_t& unit : lower) {
        if (unit >= u'A' && unit <= u'Z') {
            unit = char16_t(unit + 32);
        }
    }
    return lower;
}

// A whitespace-normalised text ending in a SPACE, with every search the
// tokenizer and its attribute scan run over it. Indexes are 0-based; a search
// gives npos when nothing is found or it starts at or past the end.
class TokenizerText {
public:
    static constexpr std::size_t npos = SearchMemo::npos;

    // `normalized` is a normalised text; a final SPACE is added when missing.
    explicit TokenizerText(std::u16string normalized);

    std::size_t size() const { return m_text.size(); }
    char16_t at(std::size_t i) const { return m_text[i]; }
    const std::u16string& units() const { return m_text; }
    // [begin, end) cut at the text's end; empty when begin >= end.
    std::u16string_view slice(std::size_t begin, std::size_t end) const;

    // The first `c` at or after `from`.
    std::size_t find(char16_t c, std::size_t from) const;
    // The first ">" or `c` at or after `from`, whichever comes first.
    std::size_t findGreaterOr(char16_t c, std::size_t from) const;
    // As findGreaterOr, but past the last ">" a remembered search for `c` alone.
    std::size_t findTagStop(char16_t c, std::size_t from) const;
    // The first `quote` at or after `from`, noting that the stretch before it
    // holds no "<" when that is so.
    std::size_t findClosingQuote(char16_t quote, std::size_t from) const;
    // The first SPACE, "=", "/" or ">" at or after `from`.
    std::size_t findScanStop(std::size_t from) const;
    // The first "-->" starting at or after `from`.
    std::size_t findCommentEnd(std::size_t from) const;
    // Whether a ">" stands at or after `from`.
    bool greaterFollows(std::size_t from) const { return from < m_greaterEnd; }

private:
    SearchMemo* memoFor(char16_t c) const;

    std::u16string m_text;
    // One past the last ">", 0 when there is none: from there on no search
    // needs to look for one.
    std::size_t m_greaterEnd = 0;

    // Remembered searches for the units whose searches can run far.
    mutable SearchMemo m_lessMemo;
    mutable SearchMemo m_greaterMemo;
    mutable SearchMemo m_spaceMemo;
    mutable SearchMemo m_equalsMemo;
    mutable SearchMemo m_quoteMemo;
    mutable SearchMemo m_apostropheMemo;
    mutable SearchMemo m_commentEndMemo;
    mutable SearchMemo m_scanStopMemo;
};

}  // namespace pictorel
