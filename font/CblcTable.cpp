// 'CBLC', colour bitmap location, version 3.0: majorVersion, minorVersion
// (uint16), numSizes (uint32), then BitmapSize records of
// indexSubTableArrayOffset, indexTablesSize, numberofIndexSubTables,
// colorRef (uint32), hori and vert SbitLineMetrics, startGlyphIndex,
// endGlyphIndex (uint16), ppemX, ppemY, bitDepth (uint8), flags (int8).
// SbitLineMetrics: ascender, descender (int8), widthMax (uint8),
// caretSlopeNumerator, caretSlopeDenominator, caretOffset, minOriginSB,
// minAdvanceSB, maxBeforeBL, minAfterBL, pad1, pad2 (int8).
// IndexSubTableArray: records of firstGlyphIndex, lastGlyphIndex (uint16),
// additionalOffsetToIndexSubtable (Offset32 from the array). Index subtable
// format 1 (variable metrics, 4-byte offsets): indexFormat, imageFormat
// (uint16), imageDataOffset (Offset32 in 'CBDT'), sbitOffsets[glyphs + 1]
// (Offset32 from imageDataOffset).
// One strike covering glyphs 1 to bitmapGlyphs, 32-bit colour.
#include <algorithm>

#include "font/FontTables.h"

namespace pictorel::font {

std::vector<std::uint8_t> cblcTable(const FontPlan& plan, const std::vector<std::uint32_t>& offsets)
{
    int widest = 0;
    int highest = 0;
    int lowest = 0;
    for (std::size_t g = 1; g <= plan.bitmapGlyphs; ++g) {
        const Glyph& glyph = plan.glyphs[g];
        const int top = bitmapTop(plan, glyph.height);
        widest = std::max(widest, glyph.width);
        highest = std::max(highest, top);
        lowest = std::min(lowest, top - glyph.height);
    }
    constexpr std::uint32_t arrayAt = 8 + 48;
    constexpr std::uint32_t arraySize = 8;
    const std::uint32_t subtableSize = 8 + 4 * std::uint32_t(offsets.size());

    TableBytes table;
    table.u16(3);
    table.u16(0);
    table.u32(1);
    table.u32(arrayAt);
    table.u32(arraySize + subtableSize);
    table.u32(1);
    table.u32(0);
    // Horizontal, then vertical line metrics: the same, as the font is
    // only ever set horizontally.
    for (int direction = 0; direction < 2; ++direction) {
        table.i8(plan.ascenderPixels);
        table.i8(plan.descenderPixels);
        table.u8(unsigned(widest));
        table.i8(1);  // an upright caret
        table.i8(0);
        table.i8(0);
        table.i8(0);  // bitmaps start at the origin
        table.i8(0);  // and end at their advance
        table.i8(highest);
        table.i8(lowest);
        table.i8(0);
        table.i8(0);
    }
    table.u16(1);
    table.u16(unsigned(plan.bitmapGlyphs));
    table.u8(unsigned(plan.pixelsPerEm));
    table.u8(unsigned(plan.pixelsPerEm));
    table.u8(32);
    table.i8(1);  // horizontal metrics
    // The index subtable array, its one subtable right after it.
    table.u16(1);
    table.u16(unsigned(plan.bitmapGlyphs));
    table.u32(arraySize);
    table.u16(1);
    table.u16(17);
    table.u32(offsets.front());
    for (const std::uint32_t offset : offsets) {
        table.u32(offset - offsets.front());
    }
    return std::move(table.bytes());
}

}  // namespace pictorel::font
