// 'hhea', the horizontal header, version 1.0:
// majorVersion, minorVersion (uint16), ascender, descender, lineGap
// (FWORD), advanceWidthMax (UFWORD), minLeftSideBearing,
// minRightSideBearing, xMaxExtent (FWORD), caretSlopeRise, caretSlopeRun,
// caretOffset, four reserved, metricDataFormat (int16),
// numberOfHMetrics (uint16).
#include "font/FontTables.h"

namespace pictorel::font {

std::vector<std::uint8_t> hheaTable(const FontPlan& plan)
{
    TableBytes table;
    table.u16(1);
    table.u16(0);
    table.i16(plan.ascender());
    table.i16(plan.descender());
    table.i16(0);
    table.u16(unsigned(plan.widestAdvance()));
    // Bitmaps start at the origin and end at their advance.
    table.i16(0);
    table.i16(0);
    table.i16(plan.widestAdvance());
    table.i16(1);  // an upright caret
    table.i16(0);
    table.i16(0);
    for (int k = 0; k < 4; ++k) {
        table.i16(0);
    }
    table.i16(0);
    table.u16(unsigned(plan.horizontalMetrics()));
    return std::move(table.bytes());
}

}  // namespace pictorel::font
