// 'CBDT', colour bitmap data, version 3.0: majorVersion, minorVersion
// (uint16), then each glyph's data where 'CBLC' points. Glyph data format
// 17 (small metrics, PNG): SmallGlyphMetrics of height, width (uint8),
// bearingX, bearingY (int8), advance (uint8); dataLen (uint32); the PNG.
#include "font/FontTables.h"

namespace pictorel::font {

// Where the bitmap of a glyph `height` pixels tall begins above the
// baseline: a picture shorter than the strike sits in the middle of its line.
int bitmapTop(const FontPlan& plan, int height)
{
    return plan.ascenderPixels - (plan.pixelsPerEm - height) / 2;
}

std::vector<std::uint8_t> cbdtTable(const FontPlan& plan, std::vector<std::uint32_t>& offsets)
{
    TableBytes table;
    table.u16(3);
    table.u16(0);
    offsets.clear();
    for (std::size_t g = 1; g <= plan.bitmapGlyphs; ++g) {
        const Glyph& glyph = plan.glyphs[g];
        offsets.push_back(std::uint32_t(table.size()));
        table.u8(unsigned(glyph.height));
        table.u8(unsigned(glyph.width));
        table.i8(0);
        table.i8(bitmapTop(plan, glyph.height));
        table.u8(unsigned(glyph.width));
        table.u32(std::uint32_t(glyph.png.size()));
        table.append(glyph.png);
    }
    offsets.push_back(std::uint32_t(table.size()));
    return std::move(table.bytes());
}

}  // namespace pictorel::font
