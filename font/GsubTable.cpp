// 'GSUB', glyph substitution, version 1.0: majorVersion, minorVersion,
// scriptListOffset, featureListOffset, lookupListOffset (Offset16).
// - ScriptList: scriptCount, ScriptRecords of scriptTag and scriptOffset;
//   Script: defaultLangSysOffset, langSysCount; LangSys: lookupOrderOffset
//   (null), requiredFeatureIndex (0xFFFF: none), featureIndexCount,
//   featureIndices[].
// - FeatureList: featureCount, FeatureRecords of featureTag and
//   featureOffset; Feature: featureParamsOffset (null), lookupIndexCount,
//   lookupListIndices[].
// - LookupList: lookupCount, lookupOffsets[]; Lookup: lookupType,
//   lookupFlag, subTableCount, subtableOffsets[] (Offset16 from the Lookup).
// - Lookup type 7, extension substitution format 1: substFormat,
//   extensionLookupType (uint16), extensionOffset (Offset32 from this
//   subtable), so that the ligatures may take more than 64 KiB.
// - Lookup type 4, ligature substitution format 1: substFormat,
//   coverageOffset, ligatureSetCount, ligatureSetOffsets[] in coverage
//   order; LigatureSet: ligatureCount, ligatureOffsets[] (preferred first);
//   Ligature: ligatureGlyph, componentCount, componentGlyphIDs[] (all but
//   the first); Coverage format 1: coverageFormat, glyphCount,
//   glyphArray[] (sorted).
// One 'ccmp' feature under the default script: shapers apply it to every
// run, whatever the script or language, and it cannot be switched off as
// 'liga' can.
#include <algorithm>
#include <map>

#include "font/FontTables.h"

namespace pictorel::font {

namespace {

using LigatureSets = std::map<std::uint16_t, std::vector<const Ligature*>>;

std::size_t ligatureSize(const Ligature& ligature) { return 2 + 2 * ligature.components.size(); }

std::size_t setSize(const std::vector<const Ligature*>& set)
{
    std::size_t size = 2 + 2 * set.size();
    for (const Ligature* ligature : set) {
        size += ligatureSize(*ligature);
    }
    return size;
}

// One ligature substitution subtable for the sets [first, last).
std::vector<std::uint8_t> ligatureSubtable(LigatureSets::const_iterator first,
                                           LigatureSets::const_iterator last)
{
    const auto sets = unsigned(std::distance(first, last));
    TableBytes table;
    table.u16(1);
    const std::size_t coverageAt = table.size();
    table.u16(0);
    table.u16(sets);
    const std::size_t setOffsetsAt = table.size();
    for (unsigned k = 0; k < sets; ++k) {
        table.u16(0);
    }
    std::size_t index = 0;
    for (auto set = first; set != last; ++set, ++index) {
        table.setU16(setOffsetsAt + 2 * index, unsigned(table.size()));
        table.u16(unsigned(set->second.size()));
        std::size_t ligatureAt = 2 + 2 * set->second.size();
        for (const Ligature* ligature : set->second) {
            table.u16(unsigned(ligatureAt));
            ligatureAt += ligatureSize(*ligature);
        }
        for (const Ligature* ligature : set->second) {
            table.u16(ligature->glyph);
            table.u16(unsigned(ligature->components.size()));
            for (std::size_t c = 1; c < ligature->components.size(); ++c) {
                table.u16(ligature->components[c]);
            }
        }
    }
    table.setU16(coverageAt, unsigned(table.size()));
    table.u16(1);
    table.u16(sets);
    for (auto set = first; set != last; ++set) {
        table.u16(set->first);
    }
    return std::move(table.bytes());
}

// The subtables, each small enough for its 16-bit offsets.
std::vector<std::vector<std::uint8_t>> ligatureSubtables(const LigatureSets& sets)
{
    constexpr std::size_t subtableLimit = 0xFFFF;
    std::vector<std::vector<std::uint8_t>> subtables;
    auto first = sets.begin();
    std::size_t size = 6;
    for (auto set = sets.begin(); set != sets.end(); ++set) {
        // Its set, its offset and its coverage entry.
        const std::size_t more = setSize(set->second) + 4;
        if (set != first && size + more > subtableLimit) {
            subtables.push_back(ligatureSubtable(first, set));
            first = set;
            size = 6;
        }
        size += more;
    }
    if (first != sets.end()) {
        subtables.push_back(ligatureSubtable(first, sets.end()));
    }
    return subtables;
}

}  // namespace

std::vector<std::uint8_t> gsubTable(const FontPlan& plan)
{
    LigatureSets sets;
    for (const Ligature& ligature : plan.ligatures) {
        sets[ligature.components.front()].push_back(&ligature);
    }
    const std::vector<std::vector<std::uint8_t>> subtables = ligatureSubtables(sets);

    TableBytes table;
    table.u16(1);
    table.u16(0);
    table.u16(10);  // ScriptList
    table.u16(30);  // FeatureList
    table.u16(44);  // LookupList
    // ScriptList: DFLT, its Script, its default LangSys with feature 0.
    table.u16(1);
    table.tag("DFLT");
    table.u16(8);
    table.u16(4);
    table.u16(0);
    table.u16(0);
    table.u16(0xFFFF);
    table.u16(1);
    table.u16(0);
    // FeatureList: ccmp with lookup 0.
    table.u16(1);
    table.tag("ccmp");
    table.u16(8);
    table.u16(0);
    table.u16(1);
    table.u16(0);
    // LookupList with one extension lookup, its extension subtables, then
    // the ligature subtables they point to.
    table.u16(1);
    table.u16(4);
    const std::size_t lookupAt = table.size();
    table.u16(7);
    table.u16(0);
    table.u16(unsigned(subtables.size()));
    const std::size_t extensionsAt = lookupAt + 6 + 2 * subtables.size();
    for (std::size_t k = 0; k < subtables.size(); ++k) {
        table.u16(unsigned(extensionsAt - lookupAt + 8 * k));
    }
    std::size_t subtableAt = extensionsAt + 8 * subtables.size();
    for (std::size_t k = 0; k < subtables.size(); ++k) {
        const std::size_t extensionAt = extensionsAt + 8 * k;
        table.u16(1);
        table.u16(4);
        table.u32(std::uint32_t(subtableAt - extensionAt));
        subtableAt += subtables[k].size();
    }
    for (const std::vector<std::uint8_t>& subtable : subtables) {
        table.append(subtable);
    }
    return std::move(table.bytes());
}

}  // namespace pictorel::font
