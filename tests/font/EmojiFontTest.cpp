// The font read by the libraries that draw it: FreeType renders each
// picture's glyph, HarfBuzz shapes each kind of sequence into one glyph.
#include "font/EmojiFont.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <hb.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include "picture/PictureConversion.h"
#include "text/Encoding.h"

namespace pictorel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Premultiplied RGBA, as FreeType hands out colour bitmaps (in BGRA order).
struct Pixels {
    // samples holds four values per pixel in R, G, B, A order, width * height * 4 in all.
    int width = 0;
    int height = 0;
    std::vector<int> samples;
};

// The stb write callback: context is the Bytes vector, and each call appends size bytes to it.
void appendBytes(void* context, void* data, int size)
{
    auto* bytes = static_cast<Bytes*>(context);
    bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data),
                  static_cast<std::uint8_t*>(data) + size);
}

// A picture of its own colours: a gradient over a hue, a transparent corner.
RgbaImage makePicture(int side, int seed)
{
    // Red is fixed per seed, green runs across x, and blue runs down y shifted by the seed. These
    // keep each picture's colours distinct, so a wrong glyph fails the PSNR check. Pixels with x +
    // y < side / 4 are fully clear; the rest get alpha 255 - seed % 64, e.g. seed 17 gives 238.
    RgbaImage image{side, side, {}};
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool clear = x + y < side / 4;
            image.pixels.insert(image.pixels.end(),
                                {std::uint8_t(seed * 37 % 256), std::uint8_t(x * 255 / side),
                                 std::uint8_t((y * 255 / side + seed * 91) % 256),
                                 std::uint8_t(clear ? 0 : 255 - seed % 64)});
        }
    }
    return image;
}

// Written by stb, not by the program's own encoder.
Bytes stbPng(const RgbaImage& image)
{
    Bytes png;
    EXPECT_TRUE(stbi_write_png_to_func(&appendBytes, &png, image.width, image.height, 4,
                                       image.pixels.data(), image.width * 4));
    return png;
}

Bytes stbJpeg(const RgbaImage& image)
{
    Bytes jpeg;
    // Quality 95. stb's JPEG writer drops the alpha channel, so this picture decodes as opaque.
    EXPECT_TRUE(stbi_write_jpg_to_func(&appendBytes, &jpeg, image.width, image.height, 4,
                                       image.pixels.data(), 95));
    return jpeg;
}

// Rounds to nearest: colour 200 under alpha 128 gives (25600 + 127) / 255 = 100. Alpha 0 zeroes
// the colour, so colours hidden under clear pixels never count.
Pixels premultiplied(const RgbaImage& image)
{
    Pixels pixels{image.width, image.height, {}};
    for (std::size_t at = 0; at < image.pixels.size(); at += 4) {
        const int alpha = image.pixels[at + 3];
        for (int c = 0; c < 3; ++c) {
            pixels.samples.push_back((image.pixels[at + c] * alpha + 127) / 255);
        }
        pixels.samples.push_back(alpha);
    }
    return pixels;
}

// The picture as stb decodes it (JPEG's colours are what it gives).
Pixels stbPixels(const Bytes& bytes)
{
    // Always asks for four channels, so the JPEG comes back with alpha 255. On failure it returns
    // empty Pixels, which psnr then reports as a size mismatch.
    RgbaImage image;
    int channels = 0;
    stbi_uc* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &image.width,
                                          &image.height, &channels, 4);
    if (data == nullptr) {
        ADD_FAILURE() << "stb cannot read the source picture";
        return {};
    }
    image.pixels.assign(data, data + std::size_t(image.width) * image.height * 4);
    stbi_image_free(data);
    return premultiplied(image);
}

// Compares every sample, alpha included. Identical pictures give infinity, and differing sizes add
// a failure and give 0. The 40 dB bar used below means 255² / MSE = 10⁴, an RMS error of about
// 2.55 per sample; an error of 1 everywhere gives about 48.1 dB.
double psnr(const Pixels& a, const Pixels& b)
{
    if (a.width != b.width || a.height != b.height || a.samples.size() != b.samples.size()) {
        ADD_FAILURE() << a.width << "x" << a.height << " against " << b.width << "x" << b.height;
        return 0;
    }
    double squares = 0;
    for (std::size_t k = 0; k < a.samples.size(); ++k) {
        const double difference = a.samples[k] - b.samples[k];
        squares += difference * difference;
    }
    if (squares == 0) {
        return std::numeric_limits<double>::infinity();
    }
    return 10 * std::log10(255.0 * 255.0 * double(a.samples.size()) / squares);
}

class FreeTypeFont {
public:
    // FreeType reads the font from the given buffer in place, so font must outlive the reader.
    // Each test keeps its EmojiFontFile alive for that.
    explicit FreeTypeFont(const Bytes& font)
    {
        EXPECT_EQ(FT_Init_FreeType(&m_library), 0);
        EXPECT_EQ(FT_New_Memory_Face(m_library, font.data(), FT_Long(font.size()), 0, &m_face), 0);
        // Selecting the face's single bitmap size lets FT_Load_Glyph return that size's colour
        // bitmaps.
        if (m_face != nullptr && m_face->num_fixed_sizes == 1) {
            EXPECT_EQ(FT_Select_Size(m_face, 0), 0);
        }
    }
    ~FreeTypeFont()
    {
        // The face is released before the library that owns it.
        FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    FreeTypeFont(const FreeTypeFont&) = delete;
    FreeTypeFont& operator=(const FreeTypeFont&) = delete;

    FT_Face face() const { return m_face; }

    // The glyph's colour bitmap, premultiplied RGBA; empty when it has none.
    Pixels render(unsigned glyph) const
    {
        Pixels pixels;
        if (m_face == nullptr || FT_Load_Glyph(m_face, glyph, FT_LOAD_COLOR) != 0 ||
            m_face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA) {
            return pixels;
        }
        const FT_Bitmap& bitmap = m_face->glyph->bitmap;
        pixels.width = int(bitmap.width);
        pixels.height = int(bitmap.rows);
        for (unsigned y = 0; y < bitmap.rows; ++y) {
            const unsigned char* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
            for (unsigned x = 0; x < bitmap.width; ++x) {
                pixels.samples.insert(pixels.samples.end(),
                                      {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]});
            }
        }
        return pixels;
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

// HarfBuzz's glyphs for a UTF-8 text.
std::vector<unsigned> shape(const Bytes& font, const std::string& text)
{
    hb_blob_t* blob =
        hb_blob_create(reinterpret_cast<const char*>(font.data()), unsigned(font.size()),
                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* hbFont = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(hbFont, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    std::vector<unsigned> glyphs;
    for (unsigned k = 0; k < count; ++k) {
        glyphs.push_back(infos[k].codepoint);
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(hbFont);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return glyphs;
}

std::string utf8(const std::vector<char32_t>& sequence)
{
    std::string text;
    for (const char32_t c : sequence) {
        appendCodePointUtf8(text, c);
    }
    return text;
}

constexpr char32_t zwj = 0x200D;
constexpr char32_t vs16 = 0xFE0F;

// A column as a chart gives it: single emoji, one with U+FE0F, and every
// kind of sequence, each on a picture of its own; one picture smaller, one
// larger than the font takes, one a JPEG.
struct Column {
    std::vector<FontPicture> pictures;
    std::vector<Pixels> expected;
};

// Indices matter to the tests below. 0–7 are single emoji, including the man, woman and girl of
// the family and the black flag that starts the tag sequence. 8–14 are the family, couple, flag,
// keycap, skin tone, tag and ZWJ sequences. 15–17 are singles that differ only in picture: 36 px,
// 200 px and a JPEG.
Column sampleColumn()
{
    const std::vector<std::vector<char32_t>> sequences = {
        {0x1F600},
        {0x263A, vs16},
        {0x1F3FB},
        {0x1F468},
        {0x1F469},
        {0x1F467},
        {0x1F3F4},
        {0x2764, vs16},
        {0x1F468, zwj, 0x1F469, zwj, 0x1F467},
        {0x1F468, zwj, 0x1F469},
        {0x1F1E9, 0x1F1EA},
        {0x0023, vs16, 0x20E3},
        {0x1F44B, 0x1F3FB},
        {0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F},
        {0x2764, vs16, zwj, 0x1F525},
        {0x1F642},
        {0x1F643},
        {0x1F644},
    };
    Column column;
    for (std::size_t k = 0; k < sequences.size(); ++k) {
        // Picture 15 is 36 px and picture 16 is 200 px; all others are 72 px.
        const int side = k == 15 ? 36 : k == 16 ? 200 : 72;
        const RgbaImage image = makePicture(side, int(k));
        FontPicture& picture = column.pictures.emplace_back();
        picture.sequence = sequences[k];
        picture.bytes = k == 17 ? stbJpeg(image) : stbPng(image);
        if (k == 16) {
            // Larger than the font takes: its scaled form is what it shows.
            column.expected.push_back(premultiplied(scalePicture(image, maxFontPictureSize)));
        } else {
            // The expectation is stb's own decode, so JPEG loss sits in the expectation, not the
            // comparison. Picture 15 is expected at 36 px, since psnr rejects any size difference.
            column.expected.push_back(stbPixels(picture.bytes));
        }
    }
    return column;
}

// The title "Goog" gives the family name checked below.
const FontInfo sampleInfo{"Goog", "16.0", "2025-01-31"};

// The font must hold one bitmap size of maxFontPictureSize pixels per em (y_ppem is in 1/64
// units), be a colour font, and take its family name from the title.
TEST(EmojiFont, FreeTypeDrawsEverySinglePictureAsItsSource)
{
    const Column column = sampleColumn();
    const EmojiFontFile font = buildEmojiFont(column.pictures, sampleInfo);
    ASSERT_FALSE(font.bytes.empty());
    EXPECT_TRUE(font.leftOut.empty());
    const FreeTypeFont reader(font.bytes);
    ASSERT_NE(reader.face(), nullptr);
    ASSERT_EQ(reader.face()->num_fixed_sizes, 1);
    EXPECT_EQ(reader.face()->available_sizes[0].y_ppem / 64, maxFontPictureSize);
    EXPECT_TRUE(FT_HAS_COLOR(reader.face()));
    EXPECT_STREQ(reader.face()->family_name, "Pictorel Goog Emoji");
    for (std::size_t k = 0; k < column.pictures.size(); ++k) {
        const std::vector<char32_t>& sequence = column.pictures[k].sequence;
        // Only single code points, optionally followed by FE0F, can be found through the character
        // map; every other sequence is reached only by shaping.
        if (sequence.size() > 2 || (sequence.size() == 2 && sequence[1] != vs16)) {
            continue;
        }
        SCOPED_TRACE(utf8(sequence));
        const unsigned glyph = FT_Get_Char_Index(reader.face(), sequence.front());
        ASSERT_NE(glyph, 0u);
        EXPECT_GE(psnr(reader.render(glyph), column.expected[k]), 40.0);
    }
}

// The couple is a prefix of the family and must still shape to its own picture. Keycap, ZWJ and
// single forms written without FE0F must reach the same picture as the forms with it.
TEST(EmojiFont, HarfBuzzShapesEachSequenceIntoItsPicture)
{
    const Column column = sampleColumn();
    const EmojiFontFile font = buildEmojiFont(column.pictures, sampleInfo);
    const FreeTypeFont reader(font.bytes);
    const struct {
        const char* kind;
        std::vector<char32_t> text;
        std::size_t picture;
    } cases[] = {
        {"ZWJ family", {0x1F468, zwj, 0x1F469, zwj, 0x1F467}, 8},
        {"ZWJ couple, a prefix of the family", {0x1F468, zwj, 0x1F469}, 9},
        {"flag", {0x1F1E9, 0x1F1EA}, 10},
        {"keycap", {0x0023, vs16, 0x20E3}, 11},
        {"keycap without FE0F", {0x0023, 0x20E3}, 11},
        {"skin tone", {0x1F44B, 0x1F3FB}, 12},
        {"tag sequence", {0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F}, 13},
        {"ZWJ with FE0F", {0x2764, vs16, zwj, 0x1F525}, 14},
        {"ZWJ without FE0F", {0x2764, zwj, 0x1F525}, 14},
        {"single with FE0F", {0x263A, vs16}, 1},
        {"single written without FE0F", {0x263A}, 1},
        {"single", {0x1F600}, 0},
    };
    for (const auto& sample : cases) {
        SCOPED_TRACE(sample.kind);
        const std::vector<unsigned> glyphs = shape(font.bytes, utf8(sample.text));
        ASSERT_EQ(glyphs.size(), 1u);
        EXPECT_GE(psnr(reader.render(glyphs.front()), column.expected[sample.picture]), 40.0);
    }
}

// Picture 3 is cut to 20 bytes and picture 5 replaced by four bytes; leftOut lists their indices
// in order. After that, an all-empty column and an empty list each give no font bytes.
TEST(EmojiFont, UnreadablePicturesAreLeftOutAndTheRestWritten)
{
    Column column = sampleColumn();
    column.pictures[3].bytes.resize(20);
    column.pictures[5].bytes = {'n', 'o', 'n', 'e'};
    const EmojiFontFile font = buildEmojiFont(column.pictures, sampleInfo);
    EXPECT_EQ(font.leftOut, (std::vector<std::size_t>{3, 5}));
    const FreeTypeFont reader(font.bytes);
    ASSERT_NE(reader.face(), nullptr);
    // The man is left as a blank part of the family; nothing draws for him.
    EXPECT_TRUE(reader.render(FT_Get_Char_Index(reader.face(), 0x1F468)).samples.empty());
    EXPECT_GE(psnr(reader.render(FT_Get_Char_Index(reader.face(), 0x1F469)), column.expected[4]),
              40.0);
    // The family still shapes to one glyph: its missing part is a blank one.
    EXPECT_EQ(shape(font.bytes, utf8(column.pictures[8].sequence)).size(), 1u);

    for (FontPicture& picture : column.pictures) {
        picture.bytes.clear();
    }
    EXPECT_TRUE(buildEmojiFont(column.pictures, sampleInfo).bytes.empty());
    EXPECT_TRUE(buildEmojiFont({}, sampleInfo).bytes.empty());
}

// The file name drops spaces and every byte of a title whose bytes are all outside ASCII. The
// family name keeps the title as it is.
TEST(EmojiFont, NamesComeFromTheColumnTitle)
{
    const struct {
        const char* title;
        const char* family;
        const char* file;
    } cases[] = {
        {"Goog", "Pictorel Goog Emoji", "PictorelGoogEmoji.ttf"},
        {"Sample 2", "Pictorel Sample 2 Emoji", "PictorelSample2Emoji.ttf"},
        {"\xCE\x93\xCE\xBA", "Pictorel \xCE\x93\xCE\xBA Emoji", "PictorelEmoji.ttf"},
    };
    const Column column = sampleColumn();
    for (const auto& sample : cases) {
        EXPECT_EQ(fontFileName(sample.title), sample.file);
        const EmojiFontFile font = buildEmojiFont(column.pictures, {sample.title, "", ""});
        EXPECT_EQ(readFontFamilyName(font.bytes), sample.family);
        const FreeTypeFont reader(font.bytes);
        EXPECT_STREQ(FT_Get_Postscript_Name(reader.face()),
                     fontPostScriptName(sample.title).c_str());
    }
    // A 100-character title gives a PostScript name of 63 characters.
    EXPECT_EQ(fontPostScriptName(std::string(100, 'x')).size(), 63u);
}

}  // namespace
}  // namespace pictorel
