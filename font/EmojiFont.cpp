/*
 * Builds a colour emoji font file from a list of pictures. buildEmojiFont turns each picture into
 * a PNG bitmap glyph and sets the strike's pixels per em to the largest side. It then gives the
 * bitmap glyphs their advances and lets planGlyphs add the character map, the blank glyphs for
 * parts of sequences, and the ligatures. Each table writer reads the finished FontPlan, and
 * sfntFile assembles the tables. The steps must run in this order: bitmap glyphs first, so that
 * picture k is glyph k + 1, then the blanks, then the tables.
 */
#include "font/EmojiFont.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "font/FontTables.h"
#include "picture/PictureConversion.h"

namespace pictorel {

namespace font {

// Rounds half away from zero, so negatives mirror positives. Example: 7 pixels at 136 ppem and
// 2048 units gives (14336 + 68) / 136 = 105, and -7 gives -105. pixelsPerEm must not be zero.
int FontPlan::units(int pixels) const
{
    const long scaled = long(pixels) * unitsPerEm;
    const long half = pixelsPerEm / 2;
    return int(scaled >= 0 ? (scaled + half) / pixelsPerEm : -((-scaled + half) / pixelsPerEm));
}

// Includes .notdef and the blank glyphs; gives 0 when there are no glyphs.
int FontPlan::widestAdvance() const
{
    int widest = 0;
    for (const Glyph& glyph : glyphs) {
        widest = std::max(widest, glyph.advance);
    }
    return widest;
}

// Drops the trailing run of equal advances down to one entry. Example: advances 2048, 1792, 2048,
// 2048, 0, 0 give 5.
std::size_t FontPlan::horizontalMetrics() const
{
    std::size_t count = glyphs.size();
    while (count > 1 && glyphs[count - 2].advance == glyphs[count - 1].advance) {
        --count;
    }
    return count;
}

}  // namespace font

namespace {

using font::FontPlan;
using font::Glyph;

constexpr char32_t emojiPresentation = 0xFE0F;

// Joiners, selectors, the keycap's enclosing mark and tags take no room of
// their own; any other part of a sequence is blank, an em wide.
bool takesNoRoom(char32_t character)
{
    return character == 0x200D || (character >= 0xFE00 && character <= 0xFE0F) ||
           character == 0x20E3 || (character >= 0xE0000 && character <= 0xE007F);
}

std::vector<char32_t> withoutPresentation(std::vector<char32_t> sequence)
{
    // Removes every U+FE0F, not just a trailing one. The argument is a copy, so the picture's own
    // sequence stays as it is.
    std::erase(sequence, emojiPresentation);
    return sequence;
}

// The picture as a PNG of at most maxFontPictureSize a side, with its size;
// false when it cannot be read or converted.
bool takePicture(const FontPicture& picture, Glyph& glyph)
{
    PictureHeader header;
    if (readPictureHeader(picture.bytes, header) != PictureFailure::None) {
        return false;
    }
    const int longer = std::max(header.width, header.height);
    // Only an 8-bit PNG that is already small enough is stored byte for byte. Anything else is
    // converted to a size clamped to [minPictureSize, maxFontPictureSize], so small pictures are
    // scaled up.
    if (header.format == PictureFormat::Png && header.bitDepth == 8 &&
        longer <= maxFontPictureSize) {
        glyph.png = picture.bytes;
    } else {
        PictureOptions options;
        options.png = true;
        options.size = std::clamp(longer, minPictureSize, maxFontPictureSize);
        ConvertedPicture converted = convertPicture(picture.bytes, options);
        // Rethrown so that memory exhaustion is not reported as an unreadable picture, which keeps
        // buildEmojiFont's only-bad_alloc rule.
        if (converted.failure == PictureFailure::OutOfMemory) {
            throw std::bad_alloc();
        }
        // The header is read again so that width and height describe the converted bytes, not the
        // source.
        if (!converted.ok() || readPictureHeader(converted.bytes, header) != PictureFailure::None) {
            return false;
        }
        glyph.png = std::move(converted.bytes);
    }
    glyph.width = header.width;
    glyph.height = header.height;
    return true;
}

// "16.0" as 16.16 fixed point; false for anything but digits and one dot.
bool parseRevision(const std::string& version, std::uint32_t& revision)
{
    unsigned major = 0;
    const char* end = version.data() + version.size();
    const auto [next, error] = std::from_chars(version.data(), end, major);
    // An empty or non-numeric string fails here, so FontInfo's empty version falls back to 1.0.
    if (error != std::errc() || major > 0x7FFF) {
        return false;
    }
    double fraction = 0;
    double scale = 0.1;
    if (next != end) {
        if (*next != '.' || next + 1 == end) {
            return false;
        }
        for (const char* digit = next + 1; digit != end; ++digit, scale /= 10) {
            if (*digit < '0' || *digit > '9') {
                return false;
            }
            fraction += (*digit - '0') * scale;
        }
    }
    // Example: "16.5" gives 16 << 16 | 32768 = 0x00108000. A fraction that rounds to 65536, as in
    // "1.99999999", is held at 0xFFFF so that it cannot carry into the major part.
    revision = std::uint32_t(major) << 16 |
               std::min<std::uint32_t>(0xFFFF, std::uint32_t(std::lround(fraction * 65536)));
    return true;
}

// Seconds from 1904-01-01 to the ISO date's midnight (UTC); 0 when it is none.
std::int64_t fontTime(const std::string& isoDate)
{
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    // Accepts only the exact shape YYYY-MM-DD, with month 1–12 and day 1–31.
    if (isoDate.size() != 10 || isoDate[4] != '-' || isoDate[7] != '-' ||
        std::from_chars(isoDate.data(), isoDate.data() + 4, year).ec != std::errc() ||
        std::from_chars(isoDate.data() + 5, isoDate.data() + 7, month).ec != std::errc() ||
        std::from_chars(isoDate.data() + 8, isoDate.data() + 10, day).ec != std::errc() ||
        month < 1 || month > 12 || day < 1 || day > 31) {
        return 0;
    }
    // Days since 1970-01-01 of a proleptic Gregorian date.
    year -= month <= 2 ? 1 : 0;
    // Floor division, so years before 0 fall in the right 400-year era.
    const int era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = unsigned(year - era * 400);
    // Days counted from 1 March, so the leap day falls at the end of the year. January gives (153
    // * 10 + 2) / 5 = 306.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Check: "1970-01-01" gives era 4, dayOfEra 135080, and 4 * 146097 + 135080 - 719468 = 0.
    const std::int64_t days = std::int64_t(era) * 146097 + dayOfEra - 719468;
    // 66 years with 17 leap days: 24107 days * 86400 seconds.
    constexpr std::int64_t from1904To1970 = 2082844800;
    return days * 86400 + from1904To1970;
}

// The pictures' glyphs, then the blank parts of sequences, the character
// map and the ligatures.
void planGlyphs(const std::vector<const FontPicture*>& pictures, FontPlan& plan)
{
    // Glyph 0 is .notdef, so taken picture k is glyph k + 1, in the same order buildEmojiFont
    // pushed them.
    const auto glyphOf = [&](std::size_t picture) { return std::uint16_t(picture + 1); };
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        // Both spellings are mapped. emplace keeps an existing entry, so the first picture to
        // claim a single code point keeps it.
        for (const std::vector<char32_t>& written :
             {pictures[k]->sequence, withoutPresentation(pictures[k]->sequence)}) {
            if (written.size() == 1) {
                plan.characters.emplace(written.front(), glyphOf(k));
            }
        }
    }
    // Every code point of a sequence that no single-code-point picture maps becomes a blank glyph.
    // The set removes duplicates and orders the new glyph ids by code point.
    std::set<char32_t> parts;
    for (const FontPicture* picture : pictures) {
        for (const char32_t character : picture->sequence) {
            if (!plan.characters.contains(character)) {
                parts.insert(character);
            }
        }
    }
    for (const char32_t part : parts) {
        // The id is the glyph count before emplace_back, so it equals the new glyph's index. Blank
        // glyphs have no PNG.
        plan.characters.emplace(part, std::uint16_t(plan.glyphs.size()));
        Glyph& glyph = plan.glyphs.emplace_back();
        glyph.advance = takesNoRoom(part) ? 0 : plan.unitsPerEm;
    }
    std::set<std::vector<char32_t>> taken;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        for (const std::vector<char32_t>& written :
             {pictures[k]->sequence, withoutPresentation(pictures[k]->sequence)}) {
            // Skips single code points, which the cmap handles. It also skips repeats: a sequence
            // without U+FE0F yields the same spelling twice, and a later picture cannot take a
            // sequence an earlier one holds.
            if (written.size() < 2 || !taken.insert(written).second) {
                continue;
            }
            font::Ligature& ligature = plan.ligatures.emplace_back();
            ligature.glyph = glyphOf(k);
            for (const char32_t character : written) {
                // Cannot throw, because every code point of every sequence was mapped above.
                ligature.components.push_back(plan.characters.at(character));
            }
            plan.longestSequence = std::max(plan.longestSequence, written.size());
        }
    }
    // The longer of two sequences that start alike must be tried first.
    std::stable_sort(plan.ligatures.begin(), plan.ligatures.end(),
                     [](const font::Ligature& a, const font::Ligature& b) {
                         // Stable, so ligatures of equal length keep picture order. gsubTable
                         // keeps this order within each first-glyph set.
                         return a.components.size() > b.components.size();
                     });
}

}  // namespace

std::string fontFamilyName(std::string_view columnTitle)
{
    return "Pictorel " + std::string(columnTitle) + " Emoji";
}

std::string fontPostScriptName(std::string_view columnTitle)
{
    // PostScript names are at most 63 printable ASCII characters.
    constexpr std::size_t longest = 63;
    std::string name = "Pictorel";
    for (const char letter : columnTitle) {
        if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z') ||
            (letter >= '0' && letter <= '9')) {
            name += letter;
        }
    }
    // 58 characters plus "Emoji" stays within 63. UTF-8 bytes of non-ASCII letters are dropped by
    // the filter above.
    name.resize(std::min(name.size(), longest - 5));
    return name + "Emoji";
}

std::string fontFileName(std::string_view columnTitle)
{
    return fontPostScriptName(columnTitle) + ".ttf";
}

EmojiFontFile buildEmojiFont(const std::vector<FontPicture>& pictures, const FontInfo& info)
{
    // Glyph ids are 16 bits: the pictures, their parts and .notdef must fit.
    constexpr std::size_t mostGlyphs = 0xFFFF;
    EmojiFontFile result;
    FontPlan plan;
    plan.glyphs.emplace_back();
    std::vector<const FontPicture*> taken;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        Glyph glyph;
        // A picture is left out once the glyph count reaches 0xFFFF / 2, or when it cannot be
        // taken. Its index goes to leftOut.
        if (plan.glyphs.size() >= mostGlyphs / 2 || !takePicture(pictures[k], glyph)) {
            result.leftOut.push_back(k);
            continue;
        }
        // The largest width or height of any taken picture, which is at most maxFontPictureSize.
        plan.pixelsPerEm = std::max({plan.pixelsPerEm, glyph.width, glyph.height});
        plan.glyphs.push_back(std::move(glyph));
        taken.push_back(&pictures[k]);
    }
    if (taken.empty()) {
        // With no pictures taken, bytes stay empty and pixelsPerEm stays 0. Returning here also
        // keeps units from dividing by zero.
        return result;
    }
    plan.bitmapGlyphs = taken.size();
    // The line: seven eighths of the em above the baseline, the rest below.
    plan.ascenderPixels = (plan.pixelsPerEm * 7 + 4) / 8;
    plan.descenderPixels = plan.ascenderPixels - plan.pixelsPerEm;
    plan.glyphs.front().advance = plan.unitsPerEm;
    for (std::size_t g = 1; g <= plan.bitmapGlyphs; ++g) {
        // Example: a picture 136 pixels wide at 136 ppem advances 2048 units.
        plan.glyphs[g].advance = plan.units(plan.glyphs[g].width);
    }
    // Runs after bitmapGlyphs is set, since the blank glyphs are appended after the bitmap glyphs.
    planGlyphs(taken, plan);

    plan.familyName = fontFamilyName(info.columnTitle);
    plan.postScriptName = fontPostScriptName(info.columnTitle);
    plan.version = "1.0";
    // plan.revision is written only on success; otherwise the version stays "1.0" with revision
    // 0x00010000.
    if (parseRevision(info.version, plan.revision)) {
        plan.version = info.version;
    }
    plan.created = fontTime(info.created);

    std::vector<font::Table> tables;
    const auto add = [&](const char(&tag)[5], std::vector<std::uint8_t> bytes) {
        tables.push_back({{tag[0], tag[1], tag[2], tag[3]}, std::move(bytes)});
    };
    add("head", font::headTable(plan));
    add("hhea", font::hheaTable(plan));
    add("maxp", font::maxpTable(plan));
    add("OS/2", font::os2Table(plan));
    add("hmtx", font::hmtxTable(plan));
    add("cmap", font::cmapTable(plan));
    add("name", font::nameTable(plan));
    add("post", font::postTable(plan));
    if (!plan.ligatures.empty()) {
        add("GSUB", font::gsubTable(plan));
    }
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint8_t> bitmaps = font::cbdtTable(plan, offsets);
    // cbdtTable must run first, since it fills the offsets that cblcTable reads; sfntFile sorts
    // the directory by tag anyway.
    add("CBLC", font::cblcTable(plan, offsets));
    add("CBDT", std::move(bitmaps));
    result.bytes = font::sfntFile(std::move(tables));
    result.pixelsPerEm = plan.pixelsPerEm;
    return result;
}

}  // namespace pictorel
