#include "markup/detail/AttributeScanner.h"

#include <algorithm>
#include <utility>

namespace pictorel {

namespace {

// `name` with A-Z lowered, as attribute names are stored.
void assignLowered(std::u16string& out, std::u16string_view name)
{
    out.assign(name);
    for (char16_t& unit : out) {
        if (unit >= u'A' && unit <= u'Z') {
            unit = char16_t(unit + 32);
        }
    }
}

// A map that once held a huge tag keeps its bucket array; clearing that for
// every later tag would cost its full size each time.
constexpr std::size_t largeBucketCount = 64;

// A scan this long is kept, so that the scans of later tags that run into it
// (tags inside its values, or in a tail without ">") stop where they meet it.
constexpr std::size_t trailSteps = 16;
constexpr std::size_t keptTrails = 4;

constexpr std::size_t npos = SearchMemo::npos;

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

void AttributeTable::clear()
{
    m_listed = 0;
    if (m_map.bucket_count() > largeBucketCount) {
        m_map = decltype(m_map)();
    } else if (!m_map.empty()) {
        m_map.clear();
    }
}

void AttributeTable::add(const std::u16string& name, RawValue value)
{
    for (std::size_t k = 0; k < m_listed; ++k) {
        if (m_list[k].first == name) {
            return;
        }
    }
    if (m_listed < listLength) {
        if (m_listed == m_list.size()) {
            m_list.emplace_back();
        }
        m_list[m_listed].first = name;
        m_list[m_listed].second = value;
        ++m_listed;
        return;
    }
    m_map.try_emplace(name, value);
}

const RawValue* AttributeTable::find(const std::u16string& name) const
{
    for (std::size_t k = 0; k < m_listed; ++k) {
        if (m_list[k].first == name) {
            return &m_list[k].second;
        }
    }
    if (m_map.empty()) {
        return nullptr;
    }
    const auto found = m_map.find(name);
    return found == m_map.end() ? nullptr : &found->second;
}

struct ScanTrail {
    // The SPACE of every step, and the first value tried at it.
    std::vector<std::size_t> spaces;
    std::vector<RawValue> values;
    struct NamedSteps {
        std::vector<std::size_t> steps;
        mutable std::size_t hint = 0;
    };
    std::unordered_map<std::u16string, NamedSteps> stepsByName;
    // The last step that stepped onto a "/", or spaces.size() for none.
    std::size_t lastSlash = 0;
    mutable std::size_t joinHint = 0;

    // The step at this SPACE, or spaces.size() when the trail has none there.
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

template <class Unit>
void AttributeScanner<Unit>::scan(std::size_t tag, std::size_t nameLength)
{
    m_result.attributes.clear();
    m_result.trail.reset();
    m_result.trailStart = 0;
    m_result.slashStepped = false;
    m_steps.clear();
    m_pending.clear();
    m_joined = false;
    m_read = false;
    if (tag == npos) {
        m_reader = nullptr;
        return;
    }
    std::size_t i = tag + 1 + nameLength;
    while (i < m_text->size()) {
        switch (m_text->at(i)) {
            case u'>':
                i = onGreater(i);
                break;
            case u'=':
                i = onEquals(i);
                break;
            case u' ':
            case u'\t':
            case u'\n':
            case u'\r':
                i = onSpace(i);
                break;
            case u'/':
                i = onSlash(i);
                break;
            default:
                i = onOther(i);
                break;
        }
    }
    m_reader = nullptr;
    if (!m_joined) {
        keepTrail();
    }
}

template <class Unit>
void AttributeScanner<Unit>::offerValue(std::u16string_view name,
                                        HtmlTokenizer::ValueReader& reader)
{
    m_reader = &reader;
    assignLowered(m_readName, name);
}

template <class Unit>
std::size_t AttributeScanner<Unit>::readOffered(char16_t quote, std::size_t begin)
{
    // Only the value that the name's lookup gives: the first under it.
    if (m_pending != m_readName || m_result.attributes.contains(m_pending) ||
        begin == m_unreadValue) {
        return npos;
    }
    HtmlTokenizer::ValueReader& reader = *std::exchange(m_reader, nullptr);
    const std::size_t stop = m_text->readInPlace(begin, quote, reader);
    if (stop == npos) {
        m_unreadValue = begin;
        return npos;
    }
    m_readValue = RawValue{begin, stop};
    m_read = true;
    return stop;
}

template <class Unit>
std::size_t AttributeScanner<Unit>::onGreater(std::size_t i)
{
    // A name without "=" before the end of the tag has an empty value.
    if (!m_pending.empty()) {
        noteValue({i, i});
        m_result.attributes.add(m_pending, RawValue{i, i});
    }
    return npos;
}

template <class Unit>
std::size_t AttributeScanner<Unit>::onEquals(std::size_t i)
{
    // Quoted: up to the same quote, going on after it. Unquoted: up to the
    // first SPACE or ">", which is looked at next.
    const char16_t quote = i + 1 < m_text->size() ? m_text->at(i + 1) : u'\0';
    const bool quoted = quote == u'"' || quote == u'\'';
    const std::size_t begin = quoted ? i + 2 : i + 1;
    std::size_t stop = quoted && m_reader != nullptr ? readOffered(quote, begin) : npos;
    if (stop == npos) {
        stop = quoted ? m_text->findClosingQuote(quote, begin) : m_text->findTagStop(u' ', i + 1);
    }
    const RawValue value{begin, stop == npos ? begin : stop};
    noteValue(value);
    m_result.attributes.add(m_pending, value);
    if (stop == npos) {
        return npos;
    }
    return quoted ? stop + 1 : stop;
}

template <class Unit>
std::size_t AttributeScanner<Unit>::onSpace(std::size_t i)
{
    if (joinTrail(i)) {
        m_joined = true;
        return npos;
    }
    m_steps.emplace_back().space = i;
    const std::size_t nameBegin = m_text->afterSpace(i);
    const std::size_t stop = m_text->findTagStop(u'=', nameBegin);
    if (stop == npos) {
        return npos;
    }
    m_text->assignLowered(nameBegin, stop, m_pending);
    m_steps.back().nameBegin = nameBegin;
    m_steps.back().nameEnd = stop;
    return stop;
}

template <class Unit>
std::size_t AttributeScanner<Unit>::onSlash(std::size_t i)
{
    m_result.slashStepped = true;
    if (!m_steps.empty()) {
        m_steps.back().slash = true;
    }
    return i + 1;
}

template <class Unit>
std::size_t AttributeScanner<Unit>::onOther(std::size_t i)
{
    const std::size_t stop = m_text->findScanStop(i + 1);
    return stop == npos ? npos : stop;
}

template <class Unit>
void AttributeScanner<Unit>::noteValue(RawValue value)
{
    // Only the first value tried since the last new name could still be
    // stored by a later scan joining here.
    if (!m_steps.empty() && !m_steps.back().hasValue) {
        m_steps.back().value = value;
        m_steps.back().hasValue = true;
    }
}

template <class Unit>
bool AttributeScanner<Unit>::joinTrail(std::size_t space)
{
    for (const std::shared_ptr<const ScanTrail>& trail : m_trails) {
        const std::size_t index = trail->indexOf(space);
        if (index < trail->spaces.size()) {
            m_result.trail = trail;
            m_result.trailStart = index;
            m_result.slashStepped = m_result.slashStepped || trail->slashFrom(index);
            return true;
        }
    }
    return false;
}

template <class Unit>
void AttributeScanner<Unit>::keepTrail()
{
    if (m_steps.size() < trailSteps) {
        return;
    }
    auto trail = std::make_shared<ScanTrail>();
    trail->spaces.reserve(m_steps.size());
    trail->values.reserve(m_steps.size());
    trail->lastSlash = m_steps.size();
    std::u16string name;
    for (std::size_t k = 0; k < m_steps.size(); ++k) {
        const TrailStep& step = m_steps[k];
        trail->spaces.push_back(step.space);
        trail->values.push_back(step.value);
        if (step.slash) {
            trail->lastSlash = k;
        }
        if (step.hasValue) {
            m_text->assignLowered(step.nameBegin, step.nameEnd, name);
            trail->stepsByName[name].steps.push_back(k);
        }
    }
    m_steps.clear();
    if (m_trails.size() == keptTrails) {
        m_trails.erase(m_trails.begin());
    }
    m_trails.push_back(std::move(trail));
}

template <class Unit>
const RawValue* AttributeScanner<Unit>::lookup(std::u16string_view name) const
{
    if (m_result.attributes.empty() && !m_result.trail) {
        return nullptr;
    }
    assignLowered(m_sought, name);
    if (const RawValue* found = m_result.attributes.find(m_sought)) {
        return found;
    }
    return m_result.trail ? m_result.trail->find(m_sought, m_result.trailStart) : nullptr;
}

template <class Unit>
std::vector<std::u16string> AttributeScanner<Unit>::names() const
{
    std::vector<std::u16string> names;
    names.reserve(m_result.attributes.size());
    m_result.attributes.forEach([&names](const std::u16string& name) { names.push_back(name); });
    if (m_result.trail) {
        for (const auto& [name, named] : m_result.trail->stepsByName) {
            if (named.steps.back() >= m_result.trailStart && !m_result.attributes.contains(name)) {
                names.push_back(name);
            }
        }
    }
    return names;
}

template class AttributeScanner<char>;
template class AttributeScanner<char16_t>;

}  // namespace pictorel
