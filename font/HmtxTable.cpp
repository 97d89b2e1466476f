// 'hmtx', the horizontal metrics: numberOfHMetrics (from 'hhea')
// longHorMetric records of advanceWidth (uint16) and lsb (int16), then
// leftSideBearings (int16) of the glyphs after them, which keep the last
// advance.
#include "font/FontTables.h"

namespace pictorel::font {

std::vector<std::uint8_t> hmtxTable(const FontPlan& plan)
{
    TableBytes table;
    const std::size_t metrics = plan.horizontalMetrics();
    for (std::size_t g = 0; g < plan.glyphs.size(); ++g) {
        if (g < metrics) {
            table.u16(unsigned(plan.glyphs[g].advance));
        }
        table.i16(0);
    }
    return std::move(table.bytes());
}

}  // namespace pictorel::font
