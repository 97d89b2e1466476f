// The font's plan (glyphs, character map, ligatures, metrics) and one writer
// per table; each table's layout is cited in its writer's file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pictorel::font {

// Big-endian fields, as every OpenType table stores them.
class TableBytes {
public:
    void u8(unsigned value) { m_bytes.push_back(std::uint8_t(value)); }
    void i8(int value) { u8(unsigned(value) & 0xFF); }
    void u16(unsigned value)
    {
        u8(value >> 8);
        u8(value);
    }
    void i16(int value) { u16(unsigned(value) & 0xFFFF); }
    void u32(std::uint32_t value)
    {
        u16(value >> 16);
        u16(value & 0xFFFF);
    }
    void i64(std::int64_t value)
    {
        u32(std::uint32_t(std::uint64_t(value) >> 32));
        u32(std::uint32_t(std::uint64_t(value) & 0xFFFFFFFF));
    }
    void tag(const char (&name)[5]) { m_bytes.insert(m_bytes.end(), name, name + 4); }
    void append(const std::vector<std::uint8_t>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    void setU16(std::size_t at, unsigned value)
    {
        m_bytes[at] = std::uint8_t(value >> 8);
        m_bytes[at + 1] = std::uint8_t(value);
    }
    void setU32(std::size_t at, std::uint32_t value)
    {
        setU16(at, value >> 16);
        setU16(at + 2, value & 0xFFFF);
    }
    std::size_t size() const { return m_bytes.size(); }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

struct Glyph {
    // Horizontal advance in font units.
    int advance = 0;
    // A PNG bitmap and its size in pixels; empty for a glyph without one.
    std::vector<std::uint8_t> png;
    int width = 0;
    int height = 0;
};

struct Ligature {
    std::vector<std::uint16_t> components;
    std::uint16_t glyph = 0;
};

struct FontPlan {
    int unitsPerEm = 2048;
    // The strike: pixels per em, and where its line runs (pixels above and
    // below the baseline, the descender negative).
    int pixelsPerEm = 0;
    int ascenderPixels = 0;
    int descenderPixels = 0;
    // Glyph 0 is .notdef; glyphs 1 to bitmapGlyphs have bitmaps, the rest
    // are the blank parts of sequences (ZWJ, U+FE0F, tags, keycap bases).
    std::vector<Glyph> glyphs;
    std::size_t bitmapGlyphs = 0;
    std::map<char32_t, std::uint16_t> characters;
    // Longest first within each first glyph, as the shaper tries them in order.
    std::vector<Ligature> ligatures;
    std::size_t longestSequence = 1;

    std::string familyName;
    std::string postScriptName;
    // "16.0", and the same as a 16.16 fixed-point number.
    std::string version;
    std::uint32_t revision = 0x00010000;
    // Seconds since 1904-01-01, the font's clock.
    std::int64_t created = 0;

    int units(int pixels) const;
    int ascender() const { return units(ascenderPixels); }
    int descender() const { return units(descenderPixels); }
    int widestAdvance() const;
    // numberOfHMetrics: glyphs up to the last change of advance; those after
    // it repeat the last advance.
    std::size_t horizontalMetrics() const;
};

std::vector<std::uint8_t> headTable(const FontPlan& plan);
std::vector<std::uint8_t> hheaTable(const FontPlan& plan);
std::vector<std::uint8_t> hmtxTable(const FontPlan& plan);
std::vector<std::uint8_t> maxpTable(const FontPlan& plan);
std::vector<std::uint8_t> os2Table(const FontPlan& plan);
std::vector<std::uint8_t> nameTable(const FontPlan& plan);
std::vector<std::uint8_t> postTable(const FontPlan& plan);
std::vector<std::uint8_t> cmapTable(const FontPlan& plan);
std::vector<std::uint8_t> gsubTable(const FontPlan& plan);

// Where the bitmap of a glyph `height` pixels tall begins above the baseline.
int bitmapTop(const FontPlan& plan, int height);

// CBDT holds the bitmaps; `offsets` gets where each bitmap glyph's data
// starts in it, and one more entry for its end.
std::vector<std::uint8_t> cbdtTable(const FontPlan& plan, std::vector<std::uint32_t>& offsets);
std::vector<std::uint8_t> cblcTable(const FontPlan& plan,
                                    const std::vector<std::uint32_t>& offsets);

struct Table {
    std::array<char, 4> tag;
    std::vector<std::uint8_t> bytes;
};

// The font file: the table directory sorted by tag, the tables in the order
// given, each padded to four bytes, and head's checksum adjustment set.
std::vector<std::uint8_t> sfntFile(std::vector<Table> tables);

}  // namespace pictorel::font
