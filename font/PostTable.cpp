// 'post', PostScript information, version 3.0 (no glyph names):
// version (Version16Dot16), italicAngle (Fixed), underlinePosition,
// underlineThickness (FWORD), isFixedPitch, minMemType42, maxMemType42,
// minMemType1, maxMemType1 (uint32).
#include "font/FontTables.h"

namespace pictorel::font {

std::vector<std::uint8_t> postTable(const FontPlan& plan)
{
    TableBytes table;
    table.u32(0x00030000);
    table.u32(0);
    table.i16(-plan.unitsPerEm / 10);
    table.i16(plan.unitsPerEm / 20);
    for (int k = 0; k < 5; ++k) {
        table.u32(0);
    }
    return std::move(table.bytes());
}

}  // namespace pictorel::font
