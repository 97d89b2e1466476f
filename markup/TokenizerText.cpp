/*
 * Holds the normalised text, always ending in a SPACE, and answers the forward searches the
 * tokenizer and attribute scan make over it. Searches for "<", ">", SPACE, "=", and the two quotes
 * each go through their own SearchMemo, as do the scan-stop and comment-end searches, so a walk
 * moving forward scans each stretch once. findClosingQuote also tells the "<" memo which stretches
 * it found free of "<".
 */
#include "markup/TokenizerText.h"

#include <utility>

#include "text/Utf16Scan.h"

namespace pictorel {

TokenizerText::TokenizerText(std::u16string normalized) : m_text(std::move(normalized))
{
    // The searches rely on a final space; keep that even for a careless caller.
    if (m_text.empty() || m_text.back() != u' ') {
        m_text.push_back(u' ');
    }
    // For "a>b " the last ">" is at 1, so m_greaterEnd is 2 and greaterFollows(2) is already
    // false.
    const std::size_t last = m_text.rfind(u'>');
    m_greaterEnd = last == std::u16string::npos ? 0 : last + 1;
}

std::u16string_view TokenizerText::slice(std::size_t begin, std::size_t end) const
{
    if (begin >= end || begin >= m_text.size()) {
        return {};
    }
    return std::u16string_view(m_text).substr(begin, end - begin);
}

SearchMemo* TokenizerText::memoFor(char16_t c) const
{
    switch (c) {
        case u'<':
            return &m_lessMemo;
        case u'>':
            return &m_greaterMemo;
        case u' ':
            return &m_spaceMemo;
        case u'=':
            return &m_equalsMemo;
        case u'"':
            return &m_quoteMemo;
        case u'\'':
            return &m_apostropheMemo;
        default:
            return nullptr;
    }
}

std::size_t TokenizerText::find(char16_t c, std::size_t from) const
{
    const std::size_t size = m_text.size();
    if (from >= size) {
        return npos;
    }
    const char16_t* text = m_text.data();
    const auto raw = [text, c](std::size_t start, std::size_t end) {
        return findUnit(text, start, end, c);
    };
    SearchMemo* memo = memoFor(c);
    // A unit without a memo is scanned afresh from `from` on every call.
    const std::size_t hit = memo != nullptr ? memo->find(from, size, raw) : raw(from, size);
    return hit >= size ? npos : hit;
}

std::size_t TokenizerText::findGreaterOr(char16_t c, std::size_t from) const
{
    const std::size_t size = m_text.size();
    if (from >= size) {
        return npos;
    }
    const std::size_t hit = findEitherUnit(m_text.data(), from, size, u'>', c);
    return hit == size ? npos : hit;
}

std::size_t TokenizerText::findTagStop(char16_t c, std::size_t from) const
{
    // Past the last ">" none can stop the search, so the two-unit scan gives way to the remembered
    // search for `c` alone.
    return greaterFollows(from) ? findGreaterOr(c, from) : find(c, from);
}

std::size_t TokenizerText::findClosingQuote(char16_t quote, std::size_t from) const
{
    const std::size_t size = m_text.size();
    if (from >= size) {
        return npos;
    }
    const char16_t* text = m_text.data();
    // Values are the bulk of the chart: note that the one skipped holds no
    // "<", and the next step need not search it again.
    const auto raw = [this, text, quote](std::size_t start, std::size_t end) {
        const std::size_t stop = findEitherUnit(text, start, end, quote, u'<');
        // [start, stop) holds neither the quote nor "<", so the "<" memo may skip it later.
        m_lessMemo.noteNone(start, stop);
        // After a "<" the quote is sought plainly, without noting anything more.
        return stop == end || text[stop] == quote ? stop : findUnit(text, stop + 1, end, quote);
    };
    // memoFor is non-null only for the two quotes, so `quote` must be one of them.
    const std::size_t hit = memoFor(quote)->find(from, size, raw);
    return hit >= size ? npos : hit;
}

std::size_t TokenizerText::findScanStop(std::size_t from) const
{
    const std::size_t size = m_text.size();
    const char16_t* text = m_text.data();
    // No bounds check here: the memo's find gives npos when `from` is at or past the end.
    const std::size_t hit =
        m_scanStopMemo.find(from, size, [text](std::size_t start, std::size_t end) {
            return findAnyOfFour(text, start, end, u' ', u'=', u'/', u'>');
        });
    return hit >= size ? npos : hit;
}

std::size_t TokenizerText::findCommentEnd(std::size_t from) const
{
    const std::size_t size = m_text.size();
    const char16_t* text = m_text.data();
    const std::size_t hit =
        m_commentEndMemo.find(from, size, [text, size](std::size_t start, std::size_t end) {
            return findCommentClose(text, size, start, end);
        });
    return hit >= size ? npos : hit;
}

}  // namespace pictorel
