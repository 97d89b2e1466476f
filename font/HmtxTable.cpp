// 'hmtx', the horizontal metrics: numberOfHMetrics (from 'hhea', here every
// glyph) longHorMetric records of advanceWidth (uint16) and lsb (int16).
#include "font/FontTables.h"

namespace pictorel::font {

std::vector<std::uint8_t> hmtxTable(const FontPlan& plan)
{
    TableBytes table;
    for (const Glyph& glyph : plan.glyphs) {
        table.u16(unsigned(glyph.advance));
        table.i16(0);
    }
    return std::move(table.bytes());
}

}  // namespace pictorel::font
