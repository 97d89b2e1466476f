// Reading a tag's attributes in time linear in the text however broken it is;
// not for callers.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "markup/detail/TokenizerText.h"

namespace pictorel {

// A value as it stands in the text: [begin, end), decoded when looked up.
struct RawValue {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Names and the first value stored under each: the first few in a list,
// which most tags never outgrow and which keeps its strings' storage from tag
// to tag, the rest in a map, so that a tag with very many stays linear.
class AttributeTable {
public:
    void clear();
    // Stores the value unless the name has one.
    void add(const std::u16string& name, RawValue value);
    const RawValue* find(const std::u16string& name) const;
    bool empty() const { return m_listed == 0; }
    bool contains(const std::u16string& name) const { return find(name) != nullptr; }
    std::size_t size() const { return m_listed + m_map.size(); }
    template <class Visit>
    void forEach(Visit visit) const;

private:
    static constexpr std::size_t listLength = 8;

    // [0, m_listed) are in use; those after keep their storage.
    std::vector<std::pair<std::u16string, RawValue>> m_list;
    std::size_t m_listed = 0;
    std::unordered_map<std::u16string, RawValue> m_map;
};

template <class Visit>
void AttributeTable::forEach(Visit visit) const
{
    for (std::size_t k = 0; k < m_listed; ++k) {
        visit(m_list[k].first);
    }
    for (const auto& entry : m_map) {
        visit(entry.first);
    }
}

// Reads a tag's attributes: from after its name, a SPACE starts a name that
// runs to the next "=" or ">", an "=" a value (quoted up to the same quote,
// else up to the next SPACE or ">"), a "/" marks the tag self-closing, and
// the first ">" ends the scan; the first value under a name wins.
//
// A scan can run far past its tag when no ">" follows. Long scans are kept as
// trails: a later scan that meets one at a SPACE where it takes a new name
// would run the same way from there, so it stops and takes the rest from the
// trail.
struct ScanTrail;

// What a scan found, whatever the text's units; copied whole into a bookmark.
struct AttributeScan {
    AttributeTable attributes;
    // The trail the scan joined and the step where it did.
    std::shared_ptr<const ScanTrail> trail;
    std::size_t trailStart = 0;
    // Whether the scan stepped onto a "/".
    bool slashStepped = false;
};

template <class Unit>
class AttributeScanner {
public:
    using Result = AttributeScan;

    explicit AttributeScanner(const TokenizerText<Unit>& text) : m_text(&text) {}

    // Scans the tag whose "<" stands at `tag` and whose name has `nameLength`
    // units; npos for no tag, which has no attributes.
    void scan(std::size_t tag, std::size_t nameLength);

    // The value stored under the name (compared with A-Z lowered), or null.
    const RawValue* lookup(std::u16string_view name) const;
    // The stored names, in no particular order.
    std::vector<std::u16string> names() const;

    // The next scan hands `reader` the first value under the name when it is
    // quoted (see TokenizerText::readInPlace); the offer ends with that scan.
    void offerValue(std::u16string_view name, HtmlTokenizer::ValueReader& reader);
    // Whether the last scan's reader took exactly this value.
    bool readInPlace(const RawValue& value) const
    {
        return m_read && value.begin == m_readValue.begin && value.end == m_readValue.end;
    }

    const Result& result() const { return m_result; }
    void restore(const Result& result) { m_result = result; }

private:
    // A SPACE where the scan takes a new name, and the first value tried under
    // it; from such a SPACE on every scan runs the same way.
    struct TrailStep {
        std::size_t space = 0;
        std::size_t nameBegin = 0;
        std::size_t nameEnd = 0;
        RawValue value;
        bool hasValue = false;
        bool slash = false;
    };

    // One handler per unit the scan can stand on; each gives the index to go
    // on from, or npos to end the scan.
    std::size_t onGreater(std::size_t i);
    std::size_t onEquals(std::size_t i);
    std::size_t onSpace(std::size_t i);
    std::size_t onSlash(std::size_t i);
    std::size_t onOther(std::size_t i);

    void noteValue(RawValue value);
    // The closing quote of the value at `begin` as the offered reader finds
    // it, or npos.
    std::size_t readOffered(char16_t quote, std::size_t begin);
    bool joinTrail(std::size_t space);
    void keepTrail();

    const TokenizerText<Unit>* m_text;
    Result m_result;
    // The name whose value comes next.
    std::u16string m_pending;
    // The name looked up, lowered.
    mutable std::u16string m_sought;
    bool m_joined = false;
    // The latest long scans, and the steps of the scan in progress.
    std::vector<std::shared_ptr<const ScanTrail>> m_trails;
    std::vector<TrailStep> m_steps;
    // The value offered to a reader and what came of it. A value that the
    // reader did not take to its end is not offered again: the scans of
    // several tags can run into the same one.
    HtmlTokenizer::ValueReader* m_reader = nullptr;
    std::u16string m_readName;
    RawValue m_readValue;
    bool m_read = false;
    std::size_t m_unreadValue = SearchMemo::npos;
};

}  // namespace pictorel
