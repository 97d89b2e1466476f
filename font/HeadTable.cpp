// 'head', the font header, version 1.0:
// majorVersion, minorVersion (uint16), fontRevision (Fixed),
// checkSumAdjustment, magicNumber (uint32), flags, unitsPerEm (uint16),
// created, modified (LONGDATETIME), xMin, yMin, xMax, yMax (int16),
// macStyle, lowestRecPPEM (uint16), fontDirectionHint, indexToLocFormat,
// glyphDataFormat (int16).
#include "font/FontTables.h"

namespace pictorel::font {

std::vector<std::uint8_t> headTable(const FontPlan& plan)
{
    // Baseline at y = 0, left side bearing at x = 0, sizes in whole pixels.
    constexpr unsigned flags = 0x0001 | 0x0002 | 0x0008;
    TableBytes table;
    table.u16(1);
    table.u16(0);
    table.u32(plan.revision);
    table.u32(0);  // checkSumAdjustment, set once the whole file is known
    table.u32(0x5F0F3CF5);
    table.u16(flags);
    table.u16(unsigned(plan.unitsPerEm));
    table.i64(plan.created);
    table.i64(plan.created);
    table.i16(0);
    table.i16(plan.descender());
    table.i16(plan.widestAdvance());
    table.i16(plan.ascender());
    table.u16(0);  // macStyle: regular
    table.u16(unsigned(plan.pixelsPerEm));
    table.i16(2);  // fontDirectionHint: left to right, with neutrals
    table.i16(0);  // indexToLocFormat: there is no 'loca'
    table.i16(0);
    return std::move(table.bytes());
}

}  // namespace pictorel::font
