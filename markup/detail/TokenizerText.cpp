/*
 * Wraps a borrowed array of units, read as Windows-1252 bytes or as UTF-16, and adds one or two
 * units behind it: a line break when asked for, then a final SPACE, both read as whitespace. When
 * asked, the text ends at its first NUL, and that NUL is looked for lazily, a chunk at a time,
 * only as far as reads and searches reach. Searches for single units go through rememberedFind: a
 * known answer from the unit's SearchMemo first, then a short probe near the start, then a
 * remembered scan, so that broken markup scanned again and again stays linear. m_checked, m_count,
 * m_size and the memos change under const methods, so any read past m_checked must first call
 * checkThrough.
 */
#include "markup/detail/TokenizerText.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "text/Encoding.h"
#include "text/Utf16Scan.h"

namespace pictorel {

namespace {

// What a search for SPACE stops at, the same with ">", and the stops of the
// attribute scan.
constexpr char16_t whitespaceUnits[] = {u' ', u'\t', u'\n', u'\r'};
constexpr char16_t greaterOrWhitespace[] = {u'>', u' ', u'\t', u'\n', u'\r'};
constexpr char16_t scanStops[] = {u' ', u'\t', u'\n', u'\r', u'=', u'/', u'>'};

// The units with whitespace collapsed (as collapseWhitespace does) and
// widened from Windows-1252; returns the count written.
std::size_t collapseInto(const char* in, std::size_t count, char16_t* out, bool& lastOrdinary)
{
    // Read as unsigned so that bytes from 0x80 up index Windows-1252 as 128 to 255.
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    std::size_t read = 0;
    std::size_t written = 0;
    while (read < count) {
        // Printable ASCII, the bulk of any chart, stands for itself.
        const std::size_t plain = widenPrintableAscii(bytes + read, count - read, out + written);
        if (plain > 0) {
            read += plain;
            written += plain;
            lastOrdinary = true;
        }
        // The fast path may have used up the input, and bytes[read] would then read past it.
        if (read == count) {
            break;
        }
        const unsigned char byte = bytes[read++];
        // A run of whitespace becomes one SPACE, and only after an ordinary unit: "a \t\nb" gives
        // "a b". lastOrdinary carries over between calls, so pieces joined one after another
        // collapse as one text would.
        if (isChartWhitespace(byte)) {
            if (lastOrdinary) {
                out[written++] = u' ';
                lastOrdinary = false;
            }
        } else {
            out[written++] = windows1252ToUnit(byte);
            lastOrdinary = true;
        }
    }
    return written;
}

// The UTF-16 counterpart keeps the same contract, including the lastOrdinary state carried in and
// out.
std::size_t collapseInto(const char16_t* in, std::size_t count, char16_t* out, bool& lastOrdinary)
{
    return collapseWhitespace(in, count, out, lastOrdinary);
}

}  // namespace

// The cut is looked for this far ahead of what is read, so that the bytes
// are still in the cache when read.
constexpr std::size_t checkStep = 16384;

// m_size counts the units behind the document: 10 units with a line break give m_size 12 and
// m_tail 2. Without the cut the whole text counts as checked, so its last ">" is found once, here.
template <class Unit>
TokenizerText<Unit>::TokenizerText(const Unit* units, std::size_t count,
                                   std::shared_ptr<const void> owner, bool lineBreakAtEnd,
                                   bool cutAtNul)
    : m_owner(std::move(owner)),
      m_units(units),
      m_count(count),
      m_size(count + (lineBreakAtEnd ? 2 : 1)),
      m_tail(lineBreakAtEnd ? 2 : 1),
      m_checked(cutAtNul ? 0 : count)
{
    if (!cutAtNul) {
        m_lastGreater = findLastUnit(m_units, 0, count, u'>');
    }
}

// Each checked chunk lies after the one before, so m_lastGreater only moves forward and the loop
// ends when it reaches `from` or the text runs out.
template <class Unit>
bool TokenizerText<Unit>::greaterFollowsUnchecked(std::size_t from) const
{
    // Checking goes on only while no ">" is known at or after `from`.
    while (m_lastGreater == npos || from > m_lastGreater) {
        if (m_checked >= m_count) {
            return false;
        }
        checkThrough(m_checked + 1);
    }
    return true;
}

// Checks at least checkStep units at a time. A ">" after a NUL is never recorded, and once a NUL
// is found the document is cut there, the tail keeps its length, and m_checked equals the new
// m_count, so later calls do nothing.
template <class Unit>
void TokenizerText<Unit>::checkThrough(std::size_t end) const
{
    while (m_checked < end && m_checked < m_count) {
        const std::size_t stop = std::min(m_count, std::max(end, m_checked + checkStep));
        const std::size_t nul = findNul(m_units, m_checked, stop);
        const std::size_t last = findLastUnit(m_units, m_checked, std::min(nul, stop), u'>');
        if (last != npos) {
            m_lastGreater = last;
        }
        if (nul < stop) {
            m_count = nul;
            m_size = nul + m_tail;
            m_checked = nul;
            return;
        }
        m_checked = stop;
    }
}

// Example: with 5 units, m_size 7 and whitespace at index 4, afterSpace(3) finds no ordinary unit
// and gives max(4, 6) = 6, the final SPACE.
template <class Unit>
std::size_t TokenizerText<Unit>::afterSpace(std::size_t i) const
{
    // Behind the document everything up to the final SPACE is whitespace.
    std::size_t j = i + 1;
    while (j < m_count && isChartWhitespace(at(j))) {
        ++j;
    }
    return j < m_count ? j : std::max(i + 1, m_size - 1);
}

template <class Unit>
std::u16string TokenizerText<Unit>::slice(std::size_t begin, std::size_t end) const
{
    std::u16string out;
    appendSlice(begin, end, out);
    return out;
}

// `end` is clamped to m_size, and the slice starts collapsed when the unit before it is
// whitespace, so it drops leading whitespace as a slice of the whole text would.
template <class Unit>
void TokenizerText<Unit>::appendSlice(std::size_t begin, std::size_t end, std::u16string& out) const
{
    checkThrough(end);
    end = std::min(end, m_size);
    if (begin >= end) {
        return;
    }
    bool lastOrdinary = begin > 0 && !isSpace(begin - 1);
    const std::size_t inside = std::max(begin, std::min(end, m_count));
    const std::size_t start = out.size();
    // Room for every unit and the two behind the document.
    out.reserve(start + (end - begin) + 2);
    // Sized first for every unit inside the document, then shrunk to what collapsing wrote.
    out.resize(start + (inside - begin));
    const std::size_t written = inside > begin ? collapseInto(m_units + begin, inside - begin,
                                                              out.data() + start, lastOrdinary)
                                               : 0;
    out.resize(start + written);
    // The line break behind the document, then the final SPACE.
    if (lastOrdinary && end > m_count && m_tail == 2 && begin <= m_count) {
        out += u' ';
    }
    if (end == m_size) {
        out += u' ';
    }
}

// Gives the units of [begin, end) collapsed, widened and with only A-Z lowered. A result longer
// than longestName is cut to longestName units and followed by cutNameMark.
template <class Unit>
void TokenizerText<Unit>::assignLowered(std::size_t begin, std::size_t end,
                                        std::u16string& out) const
{
    // Skips the call when the range is already checked, since this runs once for each name.
    if (end > m_checked) {
        checkThrough(end);
    }
    // A range that is reversed or runs past the document, possibly shortened by the cut just
    // above, takes the slower way through appendSlice.
    if (begin > end || end > m_count) {
        out.clear();
        appendSlice(begin, end, out);
        for (char16_t& unit : out) {
            if (unit >= u'A' && unit <= u'Z') {
                unit = char16_t(unit + 32);
            }
        }
        if (out.size() > longestName) {
            out.resize(longestName);
            out += cutNameMark;
        }
        return;
    }
    // Collapsed, widened and lowered in one pass, into the storage `out`
    // already has.
    out.resize(std::min(end - begin, longestName + 1));
    bool lastOrdinary = begin > 0 && !isSpace(begin - 1);
    std::size_t written = 0;
    const auto put = [this, &out, &written, &lastOrdinary](std::size_t i) {
        char16_t unit = raw(i);
        if (isChartWhitespace(unit)) {
            if (lastOrdinary) {
                out[written++] = u' ';
                lastOrdinary = false;
            }
            return;
        }
        lastOrdinary = true;
        if constexpr (sizeof(Unit) == 1) {
            if (unit >= 0x80) {
                unit = windows1252ToUnit(static_cast<std::uint8_t>(unit));
            }
        }
        out[written++] = unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
    };
    // The first longestName units cannot make the name too long.
    std::size_t i = begin;
    for (const std::size_t sure = std::min(end, begin + longestName); i < sure; ++i) {
        put(i);
    }
    for (; i < end; ++i) {
        // Once longestName units are written, the next unit that would write anything gets the
        // mark instead. Whitespace that collapsing would drop does not cut, so both paths agree on
        // what counts as too long.
        if (written == longestName && (!isChartWhitespace(raw(i)) || lastOrdinary)) {
            out[written++] = cutNameMark;
            break;
        }
        put(i);
    }
    out.resize(written);
}

// Compares units one by one with only A-Z folded; nothing is collapsed or widened.
template <class Unit>
bool TokenizerText<Unit>::sameLowered(std::size_t a, std::size_t b, std::size_t count) const
{
    const auto lowered = [](char16_t unit) {
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
    };
    for (std::size_t k = 0; k < count; ++k) {
        if (lowered(at(a + k)) != lowered(at(b + k))) {
            return false;
        }
    }
    return true;
}

// Units behind the document never match, and the cut is applied first so the search stops at a
// NUL.
template <class Unit>
bool TokenizerText<Unit>::contains(char16_t c, std::size_t begin, std::size_t end) const
{
    checkThrough(end);
    end = std::min(end, m_count);
    return begin < end && findUnitOf<true>(m_units, begin, end, {c}) != end;
}

// Appends only when the whole range lies inside the document and every unit passes the plain test.
// On false, `out` is as it was, since the widened bytes are cut off again.
template <class Unit>
bool TokenizerText<Unit>::appendPlain(std::size_t begin, std::size_t end, std::u16string& out) const
{
    checkThrough(end);
    if (begin > end || end > m_count) {
        return false;
    }
    if constexpr (sizeof(Unit) == 1) {
        // Checked while widened.
        const std::size_t start = out.size();
        out.resize(start + (end - begin));
        if (widenPlainAscii(m_units + begin, end - begin, out.data() + start) != end - begin) {
            out.resize(start);
            return false;
        }
    } else {
        if (findNotPlain(m_units, begin, end) != end) {
            return false;
        }
        out.append(m_units + begin, end - begin);
    }
    return true;
}

// Always false for UTF-16 texts, since rawBytes gives no view for them.
template <class Unit>
bool TokenizerText<Unit>::plainBytes(std::size_t begin, std::size_t end,
                                     std::string_view& bytes) const
{
    std::string_view raw;
    if (!rawBytes(begin, end, raw) || findNotPlainAscii(raw.data(), 0, raw.size()) != raw.size()) {
        return false;
    }
    bytes = raw;
    return true;
}

// Checks for the cut first, so a range that runs past a NUL is refused and never viewed.
template <class Unit>
bool TokenizerText<Unit>::rawBytes(std::size_t begin, std::size_t end,
                                   std::string_view& bytes) const
{
    if constexpr (sizeof(Unit) != 1) {
        return false;
    } else {
        checkThrough(end);
        if (begin > end || end > m_count) {
            return false;
        }
        bytes = std::string_view(m_units + begin, end - begin);
        return true;
    }
}

// Scans in chunks no longer than the checked part, so no unit past a NUL is read. Example:
// searching for whitespace from 3 to 12 in a document of 10 units with no hit gives 10, where the
// units behind the document begin.
template <class Unit>
template <class Scan>
std::size_t TokenizerText<Unit>::search(std::size_t from, std::size_t end, bool whitespace,
                                        const Scan& scan) const
{
    // Inside the document the scan, over stretches checked for the cut;
    // behind it only whitespace, which comes right where the document ends.
    std::size_t i = from;
    while (i < std::min(end, m_count)) {
        if (i >= m_checked) {
            checkThrough(i + 1);
        }
        const std::size_t stop = std::min({end, m_count, m_checked});
        if (i >= stop) {
            break;
        }
        const std::size_t hit = scan(i, stop);
        if (hit < stop) {
            return hit;
        }
        i = stop;
    }
    if (whitespace && end > m_count) {
        return std::max(from, m_count);
    }
    return end;
}

// The probe stays inside the checked part of the document; npos sends rememberedFind on to the
// memo.
template <class Unit>
template <std::size_t N>
[[gnu::always_inline]] inline std::size_t TokenizerText<Unit>::nearHit(
    std::size_t from, const char16_t (&units)[N]) const
{
    return findUnitNear(m_units, from, std::min(m_count, m_checked), units);
}

// Only these units have memos; a search for any other unit scans every time.
template <class Unit>
SearchMemo* TokenizerText<Unit>::memoFor(char16_t c) const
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

// A known answer costs nothing, so it comes before the near probe. A near hit is not passed to the
// memo, and any hit at or past m_size becomes npos.
template <class Unit>
template <class Near, class Scan>
[[gnu::always_inline]] inline std::size_t TokenizerText<Unit>::rememberedFind(
    SearchMemo* memo, std::size_t from, const Near& near, const Scan& scan) const
{
    if (from >= m_size) {
        return npos;
    }
    std::size_t hit = npos;
    if (memo != nullptr && memo->known(from, hit)) {
        return hit >= m_size ? npos : hit;
    }
    const std::size_t close = near();
    if (close != npos) {
        return close;
    }
    hit = memo != nullptr ? memo->find(from, m_size, scan) : scan(from, m_size);
    return hit >= m_size ? npos : hit;
}

template <class Unit>
std::size_t TokenizerText<Unit>::find(char16_t c, std::size_t from) const
{
    const Unit* units = m_units;
    // SPACE stands for any whitespace unit, including those behind the document: on a text without
    // trailing whitespace, find(u' ', m_count) gives m_count.
    if (c == u' ') {
        return rememberedFind(
            &m_spaceMemo, from, [this, from] { return nearHit(from, whitespaceUnits); },
            [this, units](std::size_t start, std::size_t end) {
                return search(start, end, true, [units](std::size_t a, std::size_t b) {
                    return findUnitOf<true>(units, a, b, whitespaceUnits);
                });
            });
    }
    return rememberedFind(
        memoFor(c), from, [this, from, c] { return nearHit(from, {c}); },
        [this, units, c](std::size_t start, std::size_t end) {
            return search(start, end, false, [units, c](std::size_t a, std::size_t b) {
                return findUnitOf<true>(units, a, b, {c});
            });
        });
}

template <class Unit>
std::size_t TokenizerText<Unit>::findGreaterOr(char16_t c, std::size_t from) const
{
    const Unit* units = m_units;
    // Remembered, so that the tags of a run like "<<<<" or "<a x<a x" that
    // share one far stop find it once.
    if (c == u' ') {
        // Whitespace behind the document counts here too, so a tag left open at the end stops at
        // m_count.
        return rememberedFind(
            &m_greaterOrSpaceMemo, from,
            [this, from] { return nearHit(from, greaterOrWhitespace); },
            [this, units](std::size_t start, std::size_t end) {
                return search(start, end, true, [units](std::size_t a, std::size_t b) {
                    return findUnitOf<true>(units, a, b, greaterOrWhitespace);
                });
            });
    }
    return rememberedFind(
        &m_greaterOrEqualsMemo, from,
        [this, from, c] {
            return nearHit(from, {u'>', c});
        },
        [this, units, c](std::size_t start, std::size_t end) {
            return search(start, end, false, [units, c](std::size_t a, std::size_t b) {
                return findUnitOf<true>(units, a, b, {u'>', c});
            });
        });
}

template <class Unit>
std::size_t TokenizerText<Unit>::findTagStop(char16_t c, std::size_t from) const
{
    // When no ">" lies ahead, looking for one as well is wasted, so only `c` is sought, with its
    // own memo.
    return greaterFollows(from) ? findGreaterOr(c, from) : find(c, from);
}

template <class Unit>
std::size_t TokenizerText<Unit>::findClosingQuote(char16_t quote, std::size_t from) const
{
    const Unit* units = m_units;
    // Values are the bulk of the chart: note that the one skipped holds no
    // "<", and the next step need not search it again.
    return rememberedFind(
        memoFor(quote), from, [this, from, quote] { return nearHit(from, {quote}); },
        [this, units, quote](std::size_t start, std::size_t end) {
            return search(start, end, false, [this, units, quote](std::size_t a, std::size_t b) {
                // On a "<" the value goes on past it to the quote, and [a, stop) is noted as free
                // of "<" either way. Example: in `x<y"` the scan stops at "<", notes the "x", then
                // finds the quote after "y".
                const std::size_t stop = findUnitOf<true>(units, a, b, {quote, u'<'});
                m_lessMemo.noteNone(a, stop);
                return stop == b || units[stop] == static_cast<Unit>(quote)
                           ? stop
                           : findUnitOf<true>(units, stop + 1, b, {quote});
            });
        });
}

template <class Unit>
std::size_t TokenizerText<Unit>::readInPlace(std::size_t begin, char16_t quote,
                                             HtmlTokenizer::ValueReader& reader) const
{
    if constexpr (sizeof(Unit) != 1) {
        return npos;
    } else {
        // The quote before `begin` was read, so the cut was looked for up to it.
        if (begin >= m_count || begin > m_checked) {
            return npos;
        }
        // The reader gets the rest of the document and returns how many units it took; the value
        // counts only when it stopped inside the document on the closing quote.
        const std::size_t taken = reader.read(m_units + begin, m_count - begin);
        const std::size_t stop = begin + taken;
        if (taken >= m_count - begin || raw(stop) != quote) {
            return npos;
        }
        // The reader took no 00, ">" or "<": the cut and the last ">" stay
        // as they were, and the next search for "<" skips the value.
        m_lessMemo.noteNone(begin, stop);
        // The reader went past the checked part without reading a NUL, so the check can skip ahead
        // to just past the quote.
        m_checked = std::max(m_checked, stop + 1);
        return stop;
    }
}

template <class Unit>
std::size_t TokenizerText<Unit>::findScanStop(std::size_t from) const
{
    const Unit* units = m_units;
    // Behind the document a whitespace stop is found at m_count, so an attribute scan always ends.
    return rememberedFind(
        &m_scanStopMemo, from, [this, from] { return nearHit(from, scanStops); },
        [this, units](std::size_t start, std::size_t end) {
            return search(start, end, true, [units](std::size_t a, std::size_t b) {
                return findUnitOf<true>(units, a, b, scanStops);
            });
        });
}

template <class Unit>
std::size_t TokenizerText<Unit>::findCommentEnd(std::size_t from) const
{
    const Unit* units = m_units;
    // A "-->" starting at j has its ">" at j + 2; only one that lies wholly
    // inside the document counts.
    const std::size_t hit =
        m_commentEndMemo.find(from, m_size, [this, units](std::size_t start, std::size_t end) {
            // Each ">" is searched for from j + 2, so a match begins no earlier than `start`;
            // searching up to end + 2 finds a "-->" whose "--" begins just before `end`. Example:
            // in "a-->" from 0 the ">" at 3 has "--" before it, so the answer is 1.
            for (std::size_t j = start;;) {
                const std::size_t bound = end + 2;
                const std::size_t greater =
                    search(j + 2, bound, false, [units](std::size_t a, std::size_t b) {
                        return findUnitOf<true>(units, a, b, {u'>'});
                    });
                if (greater >= bound || greater >= m_count) {
                    return end;
                }
                if (at(greater - 2) == u'-' && at(greater - 1) == u'-') {
                    return greater - 2;
                }
                // The next search begins at greater + 1, after the ">" just rejected.
                j = greater - 1;
            }
        });
    return hit >= m_size ? npos : hit;
}

// The code lives in this file, so the two unit types, bytes and UTF-16, are instantiated here for
// other files to link against.
template class TokenizerText<char>;
template class TokenizerText<char16_t>;

}  // namespace pictorel
