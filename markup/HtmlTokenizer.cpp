#include "markup/HtmlTokenizer.h"

#include <algorithm>
#include <utility>

#include "text/CharacterReferences.h"
#include "text/Utf16Scan.h"

namespace pictorel {

namespace {

char16_t lowerUnit(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit;
}

std::u16string lowered(std::u16string_view text)
{
    std::u16string lower(text);
    for (char16_t& unit : lower) {
        unit = lowerUnit(unit);
    }
    return lower;
}

// A map that once held a huge tag keeps its bucket array; clearing that for
// every later tag would cost its full size each time.
constexpr std::size_t largeBucketCount = 64;

// A scan this long is kept, so that the scans of later tags that run into it
// (tags inside its values, or in a tail without ">") stop where they meet it.
constexpr std::size_t trailSteps = 16;
constexpr std::size_t keptTrails = 4;

// The first index of a sorted vector whose value is at least `target`,
// searched outward from the last answer: the tags that use a trail mostly ask
// about a point just after the one asked about before.
std::size_t lowerBoundFrom(const std::vector<std::size_t>& v, std::size_t target, std::size_t& hint)
{
    const std::size_t n = v.size();
    const std::size_t h = std::min(hint, n);
    std::size_t lo = 0;
    std::size_t hi = 0;
    if (h < n && v[h] < target) {
        std::size_t bound = 1;
        while (h + bound < n && v[h + bound] < target) {
            bound *= 2;
        }
        lo = h + bound / 2 + 1;
        hi = std::min(h + bound + 1, n);
    } else {
        std::size_t bound = 1;
        while (bound <= h && v[h - bound] >= target) {
            bound *= 2;
        }
        lo = bound <= h ? h - bound + 1 : 0;
        hi = h;
    }
    hint =
        static_cast<std::size_t>(std::lower_bound(v.data() + lo, v.data() + hi, target) - v.data());
    return hint;
}

}  // namespace

struct HtmlTokenizer::ScanTrail {
    // The SPACE of every step, and the first value tried at it.
    std::vector<std::size_t> spaces;
    std::vector<RawValue> values;
    struct NamedSteps {
        std::vector<std::size_t> steps;
        mutable std::size_t hint = 0;
    };
    std::unordered_map<std::u16string, NamedSteps> stepsByName;
    // The last step that stepped onto a "/", or Spaces.size() for none.
    std::size_t lastSlash = 0;
    mutable std::size_t joinHint = 0;

    // The step at this SPACE, or Spaces.size() when the trail has none there.
    std::size_t indexOf(std::size_t space) const
    {
        if (spaces.empty() || space < spaces.front() || space > spaces.back()) {
            return spaces.size();
        }
        const std::size_t index = lowerBoundFrom(spaces, space, joinHint);
        return index < spaces.size() && spaces[index] == space ? index : spaces.size();
    }

    // The first value under the name from step `from` on.
    const RawValue* find(const std::u16string& name, std::size_t from) const
    {
        const auto entry = stepsByName.find(name);
        if (entry == stepsByName.end()) {
            return nullptr;
        }
        const std::vector<std::size_t>& steps = entry->second.steps;
        const std::size_t index = lowerBoundFrom(steps, from, entry->second.hint);
        return index < steps.size() ? &values[steps[index]] : nullptr;
    }

    bool slashFrom(std::size_t from) const
    {
        return lastSlash < spaces.size() && lastSlash >= from;
    }
};

HtmlTokenizer::HtmlTokenizer(std::u16string_view document)
{
    m_text.resize(document.size() + 1);
    bool lastOrdinary = false;
    m_text.resize(
        collapseWhitespace(document.data(), document.size(), m_text.data(), lastOrdinary));
    m_text.push_back(u' ');
    findLastGreater();
}

HtmlTokenizer::HtmlTokenizer(std::u16string normalizedText, NormalizedTag)
    : m_text(std::move(normalizedText))
{
    // The searches rely on a final space; keep that even for a careless caller.
    if (m_text.empty() || m_text.back() != u' ') {
        m_text.push_back(u' ');
    }
    findLastGreater();
}

void HtmlTokenizer::findLastGreater()
{
    const std::size_t at = m_text.rfind(u'>');
    m_lastGreater = at == std::u16string::npos ? 0 : at + 1;
}

HtmlTokenizer HtmlTokenizer::fromNormalizedText(std::u16string text)
{
    return HtmlTokenizer(std::move(text), NormalizedTag{});
}

std::u16string HtmlTokenizer::normalizeWhitespace(std::u16string_view text)
{
    std::u16string result(text.size(), u'\0');
    bool lastOrdinary = false;
    result.resize(collapseWhitespace(text.data(), text.size(), result.data(), lastOrdinary));
    return result;
}

const std::u16string& HtmlTokenizer::currentTag() const { return m_currentTag; }

bool HtmlTokenizer::selfClosing() const
{
    ensureScanned();
    if (m_slashStepped) {
        return true;
    }
    if (m_tagPosition == 0) {
        return false;
    }
    // The first ">" after the "<" decides, whatever it stands in; without a
    // ">" only a stepped-on "/" counts.
    const std::size_t greater = find(u'>', m_tagPosition + 1);
    return greater != 0 && m_text[greater - 2] == u'/';
}

std::size_t HtmlTokenizer::position() const { return m_position; }
bool HtmlTokenizer::done() const { return m_done; }
const std::u16string& HtmlTokenizer::text() const { return m_text; }
std::size_t HtmlTokenizer::textLength() const { return m_text.size(); }

// --- searches ---

SearchMemo* HtmlTokenizer::memoFor(char16_t c) const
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

std::size_t HtmlTokenizer::find(char16_t c, std::size_t from) const
{
    if (from < 1 || from > m_text.size()) {
        return 0;
    }
    const char16_t* text = m_text.data();
    const auto raw = [text, c](std::size_t start, std::size_t end) {
        return findUnit(text, start, end, c);
    };
    SearchMemo* memo = memoFor(c);
    const std::size_t hit =
        memo != nullptr ? memo->find(from - 1, m_text.size(), raw) : raw(from - 1, m_text.size());
    return hit >= m_text.size() ? 0 : hit + 1;
}

std::size_t HtmlTokenizer::findGreaterOr(char16_t c, std::size_t from) const
{
    if (from < 1 || from > m_text.size()) {
        return 0;
    }
    const std::size_t hit = findEitherUnit(m_text.data(), from - 1, m_text.size(), u'>', c);
    return hit == m_text.size() ? 0 : hit + 1;
}

std::size_t HtmlTokenizer::findClosingQuote(char16_t quote, std::size_t from) const
{
    if (from < 1 || from > m_text.size()) {
        return 0;
    }
    const char16_t* text = m_text.data();
    // Values are the bulk of the chart: note that the one skipped holds no
    // "<", and the next step need not search it again.
    const auto raw = [this, text, quote](std::size_t start, std::size_t end) {
        const std::size_t stop = findEitherUnit(text, start, end, quote, u'<');
        m_lessMemo.noteNone(start, stop);
        return stop == end || text[stop] == quote ? stop : findUnit(text, stop + 1, end, quote);
    };
    const std::size_t hit = memoFor(quote)->find(from - 1, m_text.size(), raw);
    return hit >= m_text.size() ? 0 : hit + 1;
}

std::size_t HtmlTokenizer::findScanStop(std::size_t from) const
{
    if (from < 1 || from > m_text.size()) {
        return 0;
    }
    const char16_t* text = m_text.data();
    const std::size_t hit =
        m_scanStopMemo.find(from - 1, m_text.size(), [text](std::size_t start, std::size_t end) {
            return findAnyOfFour(text, start, end, u' ', u'=', u'/', u'>');
        });
    return hit >= m_text.size() ? 0 : hit + 1;
}

std::size_t HtmlTokenizer::findCommentEnd(std::size_t from) const
{
    if (from < 1) {
        return 0;
    }
    const char16_t* text = m_text.data();
    const std::size_t size = m_text.size();
    const std::size_t hit =
        m_commentEndMemo.find(from - 1, size, [text, size](std::size_t start, std::size_t end) {
            return findCommentClose(text, size, start, end);
        });
    return hit >= size ? 0 : hit + 1;
}

std::u16string_view HtmlTokenizer::slice(std::size_t start, std::ptrdiff_t count) const
{
    if (count <= 0 || start < 1 || start > m_text.size()) {
        return {};
    }
    return std::u16string_view(m_text).substr(start - 1, static_cast<std::size_t>(count));
}

std::u16string HtmlTokenizer::decoded(const RawValue& value) const
{
    return decodeCharacterReferences(slice(value.start, static_cast<std::ptrdiff_t>(value.length)));
}

// --- stepping ---

bool HtmlTokenizer::goToNextTag()
{
    // Once at the end, stay there without searching again.
    if (m_done) {
        return false;
    }
    for (;;) {
        m_position = find(u'<', m_position + 1);
        if (m_position == 0) {
            m_done = true;
            return false;
        }
        const bool comment = m_position + 3 <= m_text.size() && m_text[m_position] == u'!' &&
                             m_text[m_position + 1] == u'-' && m_text[m_position + 2] == u'-';
        if (!comment) {
            break;
        }
        // Searched from the "<" itself, so "<!-->" closes itself.
        const std::size_t end = findCommentEnd(m_position);
        if (end == 0) {
            return false;
        }
        m_position = end;
    }
    loadTagName();
    m_tagPosition = m_position;
    m_scanned = false;
    return true;
}

void HtmlTokenizer::loadTagName()
{
    // The name ends at the first SPACE or ">", and is empty when no ">" follows.
    if (m_position + 1 > m_lastGreater) {
        m_currentTag.clear();
        return;
    }
    const std::size_t end = findGreaterOr(u' ', m_position + 1);
    m_currentTag.assign(m_text, m_position, end - m_position - 1);
    for (char16_t& unit : m_currentTag) {
        unit = lowerUnit(unit);
    }
}

// --- attributes ---

void HtmlTokenizer::ensureScanned() const
{
    // The scan waits until someone asks: a tag nobody looks into costs nothing,
    // and a broken tail without ">" cannot make every tag scan to the end.
    if (!m_scanned) {
        loadAttributes();
        m_scanned = true;
    }
}

std::size_t HtmlTokenizer::findTagStop(char16_t c, std::size_t i) const
{
    // The first ">" or `c` after i: one search that stops at whichever comes
    // first, or, past the last ">", a remembered search for `c` alone.
    if (i + 1 > m_lastGreater) {
        return find(c, i + 1);
    }
    return findGreaterOr(c, i + 1);
}

void HtmlTokenizer::addAttribute(const std::u16string& name, std::size_t start,
                                 std::ptrdiff_t count) const
{
    const RawValue value{start, count > 0 ? static_cast<std::size_t>(count) : 0};
    m_attributes.try_emplace(name, value);
}

void HtmlTokenizer::loadAttributes() const
{
    if (m_attributes.bucket_count() > largeBucketCount) {
        m_attributes = AttributeMap();
    } else {
        m_attributes.clear();
    }
    m_trail.reset();
    m_trailStart = 0;
    m_steps.clear();
    m_slashStepped = false;
    const std::size_t tag = m_tagPosition;
    if (tag == 0) {
        return;
    }

    // Notes the first value tried since the last new name, which is the only
    // one of them that a later scan joining here could still store.
    const auto noteValue = [this](std::size_t start, std::size_t length) {
        if (!m_steps.empty() && !m_steps.back().hasValue) {
            m_steps.back().value = {start, length};
            m_steps.back().hasValue = true;
        }
    };

    const std::size_t length = m_text.size();
    std::size_t i = tag + 1 + m_currentTag.size();
    std::u16string pending;
    while (i <= length) {
        const char16_t c = m_text[i - 1];
        if (c == u'>') {
            if (!pending.empty()) {
                noteValue(i, 0);
                if (!m_attributes.contains(pending)) {
                    addAttribute(pending, i, 0);
                }
            }
            break;
        }
        if (c == u'=') {
            // Quoted: up to the same quote, going on after it. Unquoted: up
            // to the first SPACE or ">", which is looked at next.
            const char16_t quote = i < length ? m_text[i] : u'\0';
            const bool quoted = quote == u'"' || quote == u'\'';
            const std::size_t start = quoted ? i + 2 : i + 1;
            const std::size_t stop = quoted ? findClosingQuote(quote, start) : findTagStop(u' ', i);
            const std::ptrdiff_t count = stop == 0 ? 0 : static_cast<std::ptrdiff_t>(stop - start);
            noteValue(start, static_cast<std::size_t>(count));
            addAttribute(pending, start, count);
            if (stop == 0) {
                break;
            }
            i = quoted ? stop + 1 : stop;
        } else if (c == u' ') {
            if (joinTrail(i)) {
                return;
            }
            m_steps.emplace_back().space = i;
            const std::size_t stop = findTagStop(u'=', i);
            if (stop == 0) {
                break;
            }
            pending = lowered(slice(i + 1, static_cast<std::ptrdiff_t>(stop - i - 1)));
            m_steps.back().nameStart = i + 1;
            m_steps.back().nameLength = pending.size();
            i = stop;
        } else if (c == u'/') {
            m_slashStepped = true;
            if (!m_steps.empty()) {
                m_steps.back().slash = true;
            }
            ++i;
        } else {
            const std::size_t stop = findScanStop(i + 1);
            i = stop == 0 ? length + 1 : stop;
        }
    }
    keepTrail();
}

bool HtmlTokenizer::joinTrail(std::size_t space) const
{
    for (const std::shared_ptr<const ScanTrail>& trail : m_trails) {
        const std::size_t index = trail->indexOf(space);
        if (index < trail->spaces.size()) {
            m_trail = trail;
            m_trailStart = index;
            m_slashStepped = m_slashStepped || trail->slashFrom(index);
            return true;
        }
    }
    return false;
}

void HtmlTokenizer::keepTrail() const
{
    if (m_steps.size() < trailSteps) {
        return;
    }
    auto trail = std::make_shared<ScanTrail>();
    trail->spaces.reserve(m_steps.size());
    trail->values.reserve(m_steps.size());
    trail->lastSlash = m_steps.size();
    for (std::size_t k = 0; k < m_steps.size(); ++k) {
        const TrailStep& step = m_steps[k];
        trail->spaces.push_back(step.space);
        trail->values.push_back(step.value);
        if (step.slash) {
            trail->lastSlash = k;
        }
        if (step.hasValue) {
            const std::u16string name =
                lowered(slice(step.nameStart, static_cast<std::ptrdiff_t>(step.nameLength)));
            trail->stepsByName[name].steps.push_back(k);
        }
    }
    m_steps.clear();
    if (m_trails.size() == keptTrails) {
        m_trails.erase(m_trails.begin());
    }
    m_trails.push_back(std::move(trail));
}

const HtmlTokenizer::RawValue* HtmlTokenizer::lookup(const std::u16string& lowerName) const
{
    ensureScanned();
    const auto found = m_attributes.find(lowerName);
    if (found != m_attributes.end()) {
        return &found->second;
    }
    return m_trail ? m_trail->find(lowerName, m_trailStart) : nullptr;
}

std::u16string HtmlTokenizer::getAttribute(std::u16string_view name) const
{
    std::u16string value;
    tryGetAttribute(name, value);
    return value;
}

bool HtmlTokenizer::tryGetAttribute(std::u16string_view name, std::u16string& value) const
{
    const RawValue* found = lookup(lowered(name));
    if (found == nullptr) {
        return false;
    }
    value = decoded(*found);
    return true;
}

std::vector<std::u16string> HtmlTokenizer::attributeNames() const
{
    ensureScanned();
    std::vector<std::u16string> names;
    names.reserve(m_attributes.size());
    for (const auto& entry : m_attributes) {
        names.push_back(entry.first);
    }
    if (m_trail) {
        for (const auto& [name, named] : m_trail->stepsByName) {
            if (named.steps.back() >= m_trailStart && !m_attributes.contains(name)) {
                names.push_back(name);
            }
        }
    }
    return names;
}

// --- inner text ---

std::u16string HtmlTokenizer::getInnerText()
{
    std::u16string result;
    if (selfClosing()) {
        return result;
    }
    const std::u16string endName = u"/" + m_currentTag;
    for (;;) {
        // Before the first tag the search starts below 1 and the piece at the
        // text's start; a tag with no ">" after it gives an empty piece.
        const std::size_t greater = find(u'>', m_position);
        const std::size_t pieceStart = greater + 1;
        const bool emptyPiece = greater == 0 && m_position != 0;
        if (!goToNextTag()) {
            break;
        }
        if (!emptyPiece && m_position > pieceStart) {
            result += decodeCharacterReferences(
                slice(pieceStart, static_cast<std::ptrdiff_t>(m_position - pieceStart)));
        }
        if (m_currentTag == endName) {
            break;
        }
    }
    return normalizeWhitespace(result);
}

// --- bookmarks ---

HtmlTokenizer::Bookmark HtmlTokenizer::mark() const
{
    ensureScanned();
    return Bookmark{m_position,   m_done,  m_currentTag, selfClosing(),
                    m_attributes, m_trail, m_trailStart, m_tagPosition};
}

void HtmlTokenizer::restore(const Bookmark& bookmark)
{
    m_position = bookmark.position;
    m_done = bookmark.done;
    m_currentTag = bookmark.currentTag;
    m_slashStepped = bookmark.selfClosing;
    m_attributes = bookmark.attributes;
    m_trail = bookmark.trail;
    m_trailStart = bookmark.trailStart;
    m_tagPosition = bookmark.tagPosition;
    m_scanned = true;
}

}  // namespace pictorel
