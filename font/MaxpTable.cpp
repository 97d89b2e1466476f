// 'maxp', the maximum profile, version 0.5 (fonts without TrueType
// outlines): version (Version16Dot16 0x00005000), numGlyphs (uint16).
#include "font/FontTables.h"

namespace pictorel::font {

std::vector<std::uint8_t> maxpTable(const FontPlan& plan)
{
    TableBytes table;
    table.u32(0x00005000);
    table.u16(unsigned(plan.glyphs.size()));
    return std::move(table.bytes());
}

}  // namespace pictorel::font
