// 'OS/2', OS/2 and Windows metrics, version 4:
// version, xAvgCharWidth, usWeightClass, usWidthClass, fsType,
// ySubscriptXSize, ySubscriptYSize, ySubscriptXOffset, ySubscriptYOffset,
// ySuperscriptXSize, ySuperscriptYSize, ySuperscriptXOffset,
// ySuperscriptYOffset, yStrikeoutSize, yStrikeoutPosition, sFamilyClass
// (16 bits each), panose (10 bytes), ulUnicodeRange1-4 (uint32),
// achVendID (Tag), fsSelection, usFirstCharIndex, usLastCharIndex,
// sTypoAscender, sTypoDescender, sTypoLineGap, usWinAscent, usWinDescent
// (16 bits each), ulCodePageRange1-2 (uint32), sxHeight, sCapHeight,
// usDefaultChar, usBreakChar, usMaxContext (16 bits each).
#include <algorithm>
#include <array>

#include "font/FontTables.h"

namespace pictorel::font {

namespace {

struct UnicodeBlock {
    char32_t first;
    char32_t last;
    int bit;
};

// The blocks of ulUnicodeRange that emoji and their sequences use.
constexpr std::array unicodeBlocks{
    UnicodeBlock{0x0000, 0x007F, 0},     UnicodeBlock{0x0080, 0x00FF, 1},
    UnicodeBlock{0x2000, 0x206F, 31},    UnicodeBlock{0x20D0, 0x20FF, 34},
    UnicodeBlock{0x2100, 0x214F, 35},    UnicodeBlock{0x2190, 0x21FF, 37},
    UnicodeBlock{0x2300, 0x23FF, 39},    UnicodeBlock{0x2460, 0x24FF, 42},
    UnicodeBlock{0x25A0, 0x25FF, 45},    UnicodeBlock{0x2600, 0x26FF, 46},
    UnicodeBlock{0x2700, 0x27BF, 47},    UnicodeBlock{0x2900, 0x297F, 37},
    UnicodeBlock{0x2B00, 0x2BFF, 37},    UnicodeBlock{0x3000, 0x303F, 48},
    UnicodeBlock{0x3200, 0x32FF, 52},    UnicodeBlock{0xFE00, 0xFE0F, 91},
    UnicodeBlock{0x1F000, 0x1F09F, 122}, UnicodeBlock{0xE0000, 0xE007F, 92},
};

constexpr int nonPlaneZeroBit = 57;

}  // namespace

std::vector<std::uint8_t> os2Table(const FontPlan& plan)
{
    std::array<std::uint32_t, 4> ranges{};
    const auto setBit = [&](int bit) { ranges[std::size_t(bit / 32)] |= 1u << (bit % 32); };
    for (const auto& [character, glyph] : plan.characters) {
        for (const UnicodeBlock& block : unicodeBlocks) {
            if (character >= block.first && character <= block.last) {
                setBit(block.bit);
            }
        }
        if (character > 0xFFFF) {
            setBit(nonPlaneZeroBit);
        }
    }
    long sum = 0;
    long counted = 0;
    for (const Glyph& glyph : plan.glyphs) {
        if (glyph.advance != 0) {
            sum += glyph.advance;
            ++counted;
        }
    }
    const int em = plan.unitsPerEm;
    const char32_t first = plan.characters.empty() ? 0 : plan.characters.begin()->first;
    const char32_t last = plan.characters.empty() ? 0 : plan.characters.rbegin()->first;

    TableBytes table;
    table.u16(4);
    table.i16(counted == 0 ? 0 : int((sum + counted / 2) / counted));
    table.u16(400);  // regular weight
    table.u16(5);    // normal width
    table.u16(0);    // fsType: installable, no restrictions
    // Subscript, superscript and strikeout as most fonts place them.
    table.i16(em * 65 / 100);
    table.i16(em * 60 / 100);
    table.i16(0);
    table.i16(em * 7 / 100);
    table.i16(em * 65 / 100);
    table.i16(em * 60 / 100);
    table.i16(0);
    table.i16(em * 48 / 100);
    table.i16(em / 20);
    table.i16(em * 26 / 100);
    table.i16(0);
    for (int k = 0; k < 10; ++k) {
        table.u8(0);
    }
    for (const std::uint32_t range : ranges) {
        table.u32(range);
    }
    table.tag("NONE");
    table.u16(0x0040);  // fsSelection: regular
    table.u16(std::min<char32_t>(first, 0xFFFF));
    table.u16(std::min<char32_t>(last, 0xFFFF));
    table.i16(plan.ascender());
    table.i16(plan.descender());
    table.i16(0);
    table.u16(unsigned(plan.ascender()));
    table.u16(unsigned(-plan.descender()));
    table.u32(1);  // code page 1252, Latin 1: keycaps and © ® are its characters
    table.u32(0);
    table.i16(em / 2);
    table.i16(em * 7 / 10);
    table.u16(0);
    table.u16(0x20);
    table.u16(unsigned(plan.longestSequence));
    return std::move(table.bytes());
}

}  // namespace pictorel::font
