// A colour emoji font of one vendor column: its pictures as PNG bitmaps in
// one strike, single code points through the character map and sequences
// (ZWJ, skin tones, flags, keycaps, tags) through ligatures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pictorel {

struct FontPicture {
    // The emoji's code points as the chart writes them.
    std::vector<char32_t> sequence;
    // The picture file: PNG is stored as it is, other formats are converted.
    std::vector<std::uint8_t> bytes;
};

struct FontInfo {
    // The vendor column's title, e.g. "Goog" (UTF-8).
    std::string columnTitle;
    // The chart's emoji version, e.g. "16.0"; empty gives 1.0.
    std::string version;
    // An ISO date, e.g. "2025-01-31", for the font's creation time.
    std::string created;
};

struct EmojiFontFile {
    // Empty when no picture could be taken.
    std::vector<std::uint8_t> bytes;
    // Indexes of the pictures that could not be read or converted.
    std::vector<std::size_t> leftOut;
    // The strike's pixels per em: the pictures' longest side.
    int pixelsPerEm = 0;
};

// Bitmap metrics are bytes, and the strike's line metrics signed bytes: a
// larger picture is scaled down to this many pixels on its longer side.
inline constexpr int maxFontPictureSize = 144;

// "Pictorel Goog Emoji".
std::string fontFamilyName(std::string_view columnTitle);
// "PictorelGoogEmoji": the family's ASCII letters and digits.
std::string fontPostScriptName(std::string_view columnTitle);
// "PictorelGoogEmoji.ttf".
std::string fontFileName(std::string_view columnTitle);

// The whole font file. Sequences are matched as written and without U+FE0F;
// when two pictures claim a sequence, the first keeps it. Never throws but
// std::bad_alloc.
EmojiFontFile buildEmojiFont(const std::vector<FontPicture>& pictures, const FontInfo& info);

// The family name a font file's name table gives (Windows platform,
// preferring English), as UTF-8; empty when the bytes hold no such name.
std::string readFontFamilyName(const std::vector<std::uint8_t>& font);

}  // namespace pictorel
