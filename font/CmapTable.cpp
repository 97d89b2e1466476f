// 'cmap', the character to glyph index mapping: version, numTables
// (uint16), EncodingRecords of platformID, encodingID (uint16) and
// subtableOffset (Offset32), sorted by platform and encoding; then
// - format 4, segment mapping to delta values (the BMP): format, length,
//   language, segCountX2, searchRange, entrySelector, rangeShift (uint16),
//   endCode[segCount], reservedPad, startCode[segCount],
//   idDelta[segCount] (int16), idRangeOffset[segCount]; the last segment
//   maps 0xFFFF;
// - format 12, segmented coverage (every plane): format, reserved (uint16),
//   length, language, numGroups (uint32), then SequentialMapGroups of
//   startCharCode, endCharCode, startGlyphID (uint32).
// Unicode (platform 0) and Windows (platform 3) records share the subtables.
#include <bit>

#include "font/FontTables.h"

namespace pictorel::font {

namespace {

struct CodeRun {
    char32_t first = 0;
    char32_t last = 0;
    std::uint16_t glyph = 0;
};

// Runs of consecutive characters on consecutive glyphs, up to `limit`.
std::vector<CodeRun> codeRuns(const FontPlan& plan, char32_t limit)
{
    std::vector<CodeRun> runs;
    for (const auto& [character, glyph] : plan.characters) {
        if (character > limit) {
            break;
        }
        if (!runs.empty() && runs.back().last + 1 == character &&
            runs.back().glyph + (runs.back().last - runs.back().first) + 1 == glyph) {
            runs.back().last = character;
        } else {
            runs.push_back({character, character, glyph});
        }
    }
    return runs;
}

std::vector<std::uint8_t> format4(const FontPlan& plan)
{
    std::vector<CodeRun> runs = codeRuns(plan, 0xFFFE);
    runs.push_back({0xFFFF, 0xFFFF, 0});
    const unsigned segments = unsigned(runs.size());
    const unsigned searchRange = 2 * std::bit_floor(segments);
    TableBytes table;
    table.u16(4);
    table.u16(16 + 8 * segments);
    table.u16(0);
    table.u16(2 * segments);
    table.u16(searchRange);
    table.u16(unsigned(std::countr_zero(searchRange / 2)));
    table.u16(2 * segments - searchRange);
    for (const CodeRun& run : runs) {
        table.u16(run.last);
    }
    table.u16(0);
    for (const CodeRun& run : runs) {
        table.u16(run.first);
    }
    for (const CodeRun& run : runs) {
        // Glyph = character + delta, modulo 65536; 0xFFFF maps to glyph 0.
        table.u16(run.first == 0xFFFF ? 1 : (run.glyph - run.first) & 0xFFFF);
    }
    for (std::size_t k = 0; k < runs.size(); ++k) {
        table.u16(0);
    }
    return std::move(table.bytes());
}

std::vector<std::uint8_t> format12(const FontPlan& plan)
{
    const std::vector<CodeRun> runs = codeRuns(plan, 0x10FFFF);
    TableBytes table;
    table.u16(12);
    table.u16(0);
    table.u32(std::uint32_t(16 + 12 * runs.size()));
    table.u32(0);
    table.u32(std::uint32_t(runs.size()));
    for (const CodeRun& run : runs) {
        table.u32(run.first);
        table.u32(run.last);
        table.u32(run.glyph);
    }
    return std::move(table.bytes());
}

}  // namespace

std::vector<std::uint8_t> cmapTable(const FontPlan& plan)
{
    const std::vector<std::uint8_t> bmp = format4(plan);
    const std::vector<std::uint8_t> full = format12(plan);
    constexpr std::uint32_t records = 4;
    const std::uint32_t bmpAt = 4 + 8 * records;
    const std::uint32_t fullAt = bmpAt + std::uint32_t(bmp.size());
    TableBytes table;
    table.u16(0);
    table.u16(records);
    // Unicode BMP and full repertoire, Windows BMP and full repertoire.
    const std::uint32_t subtable[][3] = {
        {0, 3, bmpAt}, {0, 4, fullAt}, {3, 1, bmpAt}, {3, 10, fullAt}};
    for (const auto& record : subtable) {
        table.u16(record[0]);
        table.u16(record[1]);
        table.u32(record[2]);
    }
    table.append(bmp);
    table.append(full);
    return std::move(table.bytes());
}

}  // namespace pictorel::font
