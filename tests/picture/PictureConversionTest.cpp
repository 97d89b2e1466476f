/*
 * Tests convertPicture, which takes PNG, GIF, JPEG or WebP bytes and returns them unchanged,
 * re-encodes them as PNG, or scales them so the longer side gets the asked size. It reports a
 * PictureFailure when the format is unknown, the data does not decode, the size is out of range,
 * or the header announces more pixels than the budget allows. Pictures are built in memory with
 * makeImage and encoded either by the code under test or by stb_image_write and libwebp. Results
 * are read back with stb_image, so the checks do not rest on the conversion's own decoder. Scaling
 * is compared with stb_image_resize, and hand-built GIF, PNG, JPEG and WebP headers probe the
 * pixel budget and broken input.
 */
#include "picture/PictureConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>
#include <webp/encode.h>

namespace pictorel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One pixel, in the same channel order the pixel buffers store.
struct Rgba {
    std::uint8_t r, g, b, a;
};

// Appends pixels row by row, top row first, each as four bytes in RGBA order, calling pixel once
// for every x and y.
RgbaImage makeImage(int width, int height, const std::function<Rgba(int, int)>& pixel)
{
    RgbaImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba p = pixel(x, y);
            image.pixels.insert(image.pixels.end(), {p.r, p.g, p.b, p.a});
        }
    }
    return image;
}

// Encodes with the conversion's own PNG writer; a failure is recorded, but the bytes are still
// returned, possibly empty.
Bytes pngOf(const RgbaImage& image)
{
    Bytes png;
    EXPECT_EQ(encodePng(image, png), PictureFailure::None);
    return png;
}

// Reads a written picture back with stb, independently of the conversion's own decoding.
RgbaImage readBackPng(const Bytes& bytes)
{
    // The bytes must carry a PNG signature before stb reads them, and the final 4 makes stb expand
    // any PNG to RGBA.
    EXPECT_EQ(detectPictureFormat(bytes), PictureFormat::Png);
    RgbaImage image;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()),
                                            &image.width, &image.height, &channels, 4);
    if (pixels == nullptr) {
        ADD_FAILURE() << "not a readable PNG: " << stbi_failure_reason();
        return {};
    }
    // stb hands back width*height*4 bytes, which are copied out before its buffer is freed.
    image.pixels.assign(pixels, pixels + std::size_t(image.width) * image.height * 4);
    stbi_image_free(pixels);
    return image;
}

// Write callback for stb_image_write's *_to_func writers: context is the Bytes to grow, and each
// call appends size bytes.
void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<std::uint8_t*>(data),
                static_cast<std::uint8_t*>(data) + size);
}

// Shorthand for converting to one size; size 0 with png false asks for no change at all.
ConvertedPicture convert(const Bytes& bytes, int size, bool png = false,
                         PictureFilter filter = defaultPictureFilter)
{
    return convertPicture(bytes, PictureOptions{size, png, filter});
}

constexpr PictureFilter everyFilter[] = {PictureFilter::Box, PictureFilter::Lanczos3,
                                         PictureFilter::Mitchell};

// A white opaque disc on fully transparent black, the colour that shows any
// filtering of straight alpha as a dark rim.
RgbaImage whiteDisc(int side)
{
    // Pixel centres, at x+0.5, are tested against a radius of 0.4 of the side. For side 72, that
    // is a disc of radius 28.8 centred at 36.
    return makeImage(side, side, [side](int x, int y) {
        const double dx = x + 0.5 - side / 2.0;
        const double dy = y + 0.5 - side / 2.0;
        return dx * dx + dy * dy <= (side * 0.4) * (side * 0.4) ? Rgba{255, 255, 255, 255}
                                                                : Rgba{0, 0, 0, 0};
    });
}

TEST(PictureConversionTest, ShrinkingLeavesNoDarkFringeAroundTransparency)
{
    // Each filter shrinks the 72-pixel disc to 24, a whole ratio of 3, and to 17, which is not
    // whole.
    for (const PictureFilter filter : everyFilter) {
        for (const int size : {24, 17}) {
            SCOPED_TRACE(filterName(filter));
            const ConvertedPicture result = convert(pngOf(whiteDisc(72)), size, false, filter);
            ASSERT_TRUE(result.ok());
            const RgbaImage scaled = readBackPng(result.bytes);
            ASSERT_EQ(scaled.width, size);
            int partial = 0;
            // Only pixels with some coverage count. A colour channel below 250 in one of them
            // would show transparent black bleeding into the rim.
            for (std::size_t i = 0; i < scaled.pixels.size(); i += 4) {
                const std::uint8_t alpha = scaled.pixels[i + 3];
                if (alpha == 0) {
                    continue;
                }
                // Counts rim pixels whose alpha lies strictly between 0 and 255.
                partial += alpha < 255;
                for (int c = 0; c < 3; ++c) {
                    EXPECT_GE(scaled.pixels[i + c], 250)
                        << "pixel " << i / 4 << " alpha " << +alpha;
                }
            }
            // The disc's rim must have been blended, or the test proves nothing.
            EXPECT_GT(partial, 8);
        }
    }
}

TEST(PictureConversionTest, FlatColourKeepsItsValue)
{
    // Includes half and near-zero alpha, where dividing premultiplied colour back out could round
    // a channel off; every pixel must come back exact.
    const Rgba colours[] = {{200, 100, 50, 255}, {12, 34, 56, 128}, {255, 255, 255, 255},
                            {0, 0, 0, 255},      {1, 254, 128, 1},  {90, 90, 90, 200}};
    for (const PictureFilter filter : everyFilter) {
        for (const Rgba colour : colours) {
            // 24 and 16 shrink the 72-wide picture, and 100 enlarges it.
            for (const int size : {24, 16, 100}) {
                const ConvertedPicture result =
                    convert(pngOf(makeImage(72, 48, [colour](int, int) { return colour; })), size,
                            false, filter);
                ASSERT_TRUE(result.ok());
                const RgbaImage scaled = readBackPng(result.bytes);
                for (std::size_t i = 0; i < scaled.pixels.size(); i += 4) {
                    ASSERT_EQ(scaled.pixels[i + 3], colour.a);
                    ASSERT_EQ(scaled.pixels[i + 0], colour.r) << "size " << size;
                    ASSERT_EQ(scaled.pixels[i + 1], colour.g) << "size " << size;
                    ASSERT_EQ(scaled.pixels[i + 2], colour.b) << "size " << size;
                }
            }
        }
    }
}

TEST(PictureConversionTest, ShrinkingAveragesInLinearLight)
{
    // A fine black and white checkerboard averages to half the light, which
    // sRGB writes as 188, not as the 128 of averaging the stored values.
    const RgbaImage checkerboard = makeImage(48, 48, [](int x, int y) {
        // Pixels with odd x+y are white and the rest black, so every 2x2 block holds two of each.
        return (x + y) % 2 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
    });
    for (const PictureFilter filter : everyFilter) {
        const ConvertedPicture result = convert(pngOf(checkerboard), 24, false, filter);
        ASSERT_TRUE(result.ok());
        const RgbaImage scaled = readBackPng(result.bytes);
        for (std::size_t i = 0; i < scaled.pixels.size(); i += 4) {
            // Only the red channel is checked, since every pixel is grey.
            ASSERT_NEAR(scaled.pixels[i], 188, 8) << filterName(filter) << " pixel " << i / 4;
        }
    }
}

TEST(PictureConversionTest, LongerSideGetsTheSizeAndTheAspectIsKept)
{
    struct Case {
        int width, height, size;
        PixelSize expected;
    };
    // For 72x50 at size 16, the short side is 50*16/72 = 11.1 and becomes 11; 50x72 at 100 gives
    // 69.4, which becomes 69. For 160x2 at 16 the short side would be 0.2, yet it comes out as 1,
    // so a side never reaches zero.
    const Case cases[] = {
        {72, 72, 24, {24, 24}},    {72, 36, 24, {24, 12}},   {36, 72, 32, {16, 32}},
        {72, 72, 512, {512, 512}}, {160, 2, 16, {16, 1}},    {3, 200, 16, {1, 16}},
        {72, 50, 16, {16, 11}},    {50, 72, 100, {69, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " -> " +
                     std::to_string(c.size));
        EXPECT_EQ(scaledSize({c.width, c.height}, c.size), c.expected);
        // The content is a gradient with varying alpha; only the written size is compared.
        const RgbaImage image = makeImage(c.width, c.height, [](int x, int y) {
            return Rgba{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 3), 90,
                        static_cast<std::uint8_t>(255 - x)};
        });
        const ConvertedPicture result = convert(pngOf(image), c.size);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.format, PictureFormat::Png);
        const RgbaImage written = readBackPng(result.bytes);
        EXPECT_EQ((PixelSize{written.width, written.height}), c.expected);
    }
}

// stb_image_resize with the same filter, in linear light on alpha-weighted
// samples, edge pixels standing in for those beyond the edge.
RgbaImage stbScale(const RgbaImage& image, PixelSize size, PictureFilter filter)
{
    // Box stays box on both axes. Other filters use Mitchell on an axis that shrinks and
    // Catmull-Rom on one that grows or keeps its length, the pairing scalePicture must match.
    const auto axisFilter = [filter](int source, int target) {
        if (filter == PictureFilter::Box) {
            return STBIR_FILTER_BOX;
        }
        return target < source ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CATMULLROM;
    };
    RgbaImage scaled{size.width, size.height, {}};
    scaled.pixels.resize(std::size_t(size.width) * size.height * 4);
    // Alpha is channel 3, and flags 0 let stb premultiply by alpha while filtering. Edges are
    // clamped, and the sRGB colour space makes stb filter in linear light.
    EXPECT_TRUE(
        stbir_resize(image.pixels.data(), image.width, image.height, 0, scaled.pixels.data(),
                     size.width, size.height, 0, STBIR_TYPE_UINT8, 4, 3, 0, STBIR_EDGE_CLAMP,
                     STBIR_EDGE_CLAMP, axisFilter(image.width, size.width),
                     axisFilter(image.height, size.height), STBIR_COLORSPACE_SRGB, nullptr));
    return scaled;
}

TEST(PictureConversionTest, ScalingAgreesWithStbImageResize)
{
    struct Case {
        PictureFilter filter;
        int width, height, size;
    };
    // Shrinking square and not, enlarging, one axis kept, and a side of one
    // pixel. stb_image_resize's box filter is area averaging only for whole
    // ratios.
    const Case cases[] = {
        {PictureFilter::Mitchell, 64, 64, 32}, {PictureFilter::Mitchell, 72, 50, 16},
        {PictureFilter::Mitchell, 45, 64, 17}, {PictureFilter::Mitchell, 20, 13, 100},
        {PictureFilter::Mitchell, 5, 3, 16},   {PictureFilter::Mitchell, 160, 2, 16},
        {PictureFilter::Mitchell, 1, 40, 16},  {PictureFilter::Mitchell, 33, 31, 32},
        {PictureFilter::Box, 64, 64, 32},      {PictureFilter::Box, 72, 48, 24},
        {PictureFilter::Box, 64, 32, 16},      {PictureFilter::Box, 160, 2, 16},
    };
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(filterName(c.filter)) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + " -> " + std::to_string(c.size));
        // Noise with transparent and opaque patches, where premultiplying matters most.
        const RgbaImage image = makeImage(c.width, c.height, [&random](int x, int y) {
            const std::uint32_t r = random();
            // Cells 4 wide and 3 tall cycle, by (x/4 + y/3) % 3, through fully transparent, fully
            // opaque and random alpha.
            const std::uint8_t alpha = (x / 4 + y / 3) % 3 == 0   ? 0
                                       : (x / 4 + y / 3) % 3 == 1 ? 255
                                                                  : std::uint8_t(r >> 24);
            // Colour comes from the low three bytes of the random word; random alpha comes from
            // its top byte.
            return Rgba{std::uint8_t(r), std::uint8_t(r >> 8), std::uint8_t(r >> 16), alpha};
        });
        const RgbaImage scaled = scalePicture(image, c.size, c.filter);
        ASSERT_EQ((PixelSize{scaled.width, scaled.height}),
                  scaledSize({c.width, c.height}, c.size));
        const RgbaImage expected = stbScale(image, {scaled.width, scaled.height}, c.filter);
        for (std::size_t i = 0; i < scaled.pixels.size(); i += 4) {
            // The colour of a pixel that is written fully transparent does not count.
            const int channels = expected.pixels[i + 3] == 0 ? 1 : 4;
            for (int ch = 4 - channels; ch < 4; ++ch) {
                const int difference = std::abs(scaled.pixels[i + ch] - expected.pixels[i + ch]);
                // One step of difference allows for rounding between the two implementations.
                EXPECT_LE(difference, 1) << "pixel " << i / 4 << " channel " << ch;
            }
        }
    }
}

// A PNG from another encoder, so that writing it anew could not give the same bytes.
Bytes foreignPngOf(const RgbaImage& image)
{
    // Written by stb_image_write with four channels and rows of width*4 bytes.
    Bytes png;
    EXPECT_TRUE(stbi_write_png_to_func(&appendBytes, &png, image.width, image.height, 4,
                                       image.pixels.data(), image.width * 4));
    return png;
}

TEST(PictureConversionTest, PictureOfTheSizeAlreadyIsKeptByteForByte)
{
    const Bytes square = foreignPngOf(whiteDisc(24));
    // Asking for the size a picture already has returns the input bytes themselves, which a
    // re-encode with another writer would not reproduce.
    EXPECT_EQ(convert(square, 24).bytes, square);
    const Bytes wide = foreignPngOf(makeImage(32, 20, [](int, int) { return Rgba{1, 2, 3, 4}; }));
    EXPECT_EQ(convert(wide, 32).bytes, wide);
    // Without a size a PNG is never touched, --png or not.
    EXPECT_EQ(convert(wide, 0, true).bytes, wide);
    EXPECT_EQ(convert(wide, 0).bytes, wide);
    // Any other size is a new picture.
    EXPECT_NE(convert(wide, 31).bytes, wide);
}

// An uncompressed GIF: a clear code before every pixel keeps every LZW code 3 bits wide.
void appendGifFrame(Bytes& gif, int width, int height, const std::vector<int>& indices,
                    int transparentIndex)
{
    // Graphic control extension; disposal "none".
    gif.insert(gif.end(), {0x21, 0xF9, 0x04, std::uint8_t(transparentIndex >= 0 ? 0x01 : 0x00), 10,
                           0, std::uint8_t(transparentIndex >= 0 ? transparentIndex : 0), 0});
    // Image descriptor at left 0 and top 0, with width and height in one byte each, so both stay
    // under 256; there is no local colour table.
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, std::uint8_t(width), 0, std::uint8_t(height), 0, 0});
    std::vector<int> codes;
    for (const int index : indices) {
        // With a minimum code size of 2, code 4 is clear and code 5 is end of information.
        // Clearing before every pixel keeps the code table from growing, so no code ever needs a
        // fourth bit.
        codes.push_back(4);  // clear
        codes.push_back(index);
    }
    codes.push_back(5);  // end of information
    Bytes data;
    unsigned bits = 0;
    int count = 0;
    for (const int code : codes) {
        // Codes are packed from the least significant bit. Clear (4), then index 1, then clear (4)
        // fill the first byte as 100, 001 and the low bits 00 of the third code, giving 0x0C.
        bits |= unsigned(code) << count;
        count += 3;
        while (count >= 8) {
            data.push_back(std::uint8_t(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    // Flushes the bits left over after the last whole byte.
    if (count > 0) {
        data.push_back(std::uint8_t(bits));
    }
    gif.push_back(2);  // minimum code size
    // Image data goes out in sub-blocks of at most 255 bytes, each led by its length; a
    // zero-length block ends the data.
    for (std::size_t i = 0; i < data.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - i);
        gif.push_back(std::uint8_t(n));
        gif.insert(gif.end(), data.begin() + i, data.begin() + i + n);
    }
    gif.push_back(0);
}

// 3x2, four colours, index 3 transparent in the first frame; the second frame is all red.
Bytes twoFrameGif()
{
    // Logical screen of 3x2 with flags 0x91, which sets a global colour table of four entries;
    // background and aspect bytes are 0.
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x91, 0, 0};
    // The global table holds red, green, blue and white, in that order.
    gif.insert(gif.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    // Indices 0,1,2 on the first row and 3,2,1 on the second give red, green, blue, then
    // transparent, blue, green.
    appendGifFrame(gif, 3, 2, {0, 1, 2, 3, 2, 1}, 3);
    appendGifFrame(gif, 3, 2, {0, 0, 0, 0, 0, 0}, -1);
    // GIF trailer.
    gif.push_back(0x3B);
    return gif;
}

TEST(PictureConversionTest, GifBecomesPngOfItsFirstFrame)
{
    const Bytes gif = twoFrameGif();
    ASSERT_EQ(detectPictureFormat(gif), PictureFormat::Gif);

    // Size 0 without png leaves a GIF as it came, with its format reported as GIF.
    const ConvertedPicture kept = convert(gif, 0);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept.format, PictureFormat::Gif);
    EXPECT_EQ(kept.bytes, gif);

    const ConvertedPicture result = convert(gif, 0, true);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.format, PictureFormat::Png);
    const RgbaImage png = readBackPng(result.bytes);
    ASSERT_EQ(png.width, 3);
    ASSERT_EQ(png.height, 2);
    const Rgba expected[] = {{255, 0, 0, 255},   {0, 255, 0, 255}, {0, 0, 255, 255},
                             {255, 255, 255, 0}, {0, 0, 255, 255}, {0, 255, 0, 255}};
    for (int i = 0; i < 6; ++i) {
        const std::uint8_t* p = &png.pixels[std::size_t(i) * 4];
        EXPECT_EQ(p[3], expected[i].a) << "pixel " << i;
        // The colour of the transparent pixel is not compared.
        if (expected[i].a != 0) {
            EXPECT_EQ(p[0], expected[i].r) << "pixel " << i;
            EXPECT_EQ(p[1], expected[i].g) << "pixel " << i;
            EXPECT_EQ(p[2], expected[i].b) << "pixel " << i;
        }
    }

    // A size converts it even without --png.
    const ConvertedPicture sized = convert(gif, 16);
    ASSERT_TRUE(sized.ok());
    const RgbaImage scaled = readBackPng(sized.bytes);
    // 3x2 at size 16 gives 16 by 10.67, which becomes 11.
    EXPECT_EQ((PixelSize{scaled.width, scaled.height}), (PixelSize{16, 11}));
}

TEST(PictureConversionTest, JpegAndWebPBecomePng)
{
    const RgbaImage image = makeImage(20, 10, [](int x, int) {
        // Left half red and right half blue, fully opaque.
        return x < 10 ? Rgba{200, 40, 40, 255} : Rgba{40, 40, 200, 255};
    });
    Bytes jpeg;
    ASSERT_TRUE(stbi_write_jpg_to_func(&appendBytes, &jpeg, image.width, image.height, 4,
                                       image.pixels.data(), 95));
    std::uint8_t* encoded = nullptr;
    const std::size_t length = WebPEncodeLosslessRGBA(image.pixels.data(), image.width,
                                                      image.height, image.width * 4, &encoded);
    // A length of 0 means the WebP encoder failed.
    ASSERT_GT(length, 0u);
    const Bytes webp(encoded, encoded + length);
    WebPFree(encoded);

    struct Case {
        Bytes bytes;
        PictureFormat format;
        int tolerance;
        const char* name;
    };
    // JPEG at quality 95 is lossy, so it is allowed 12 steps of difference; lossless WebP must
    // match exactly.
    for (const Case& c : {Case{jpeg, PictureFormat::Jpeg, 12, "jpeg"},
                          Case{webp, PictureFormat::WebP, 0, "webp"}}) {
        ASSERT_EQ(detectPictureFormat(c.bytes), c.format);
        EXPECT_EQ(convert(c.bytes, 0).bytes, c.bytes);
        const ConvertedPicture result = convert(c.bytes, 0, true);
        ASSERT_TRUE(result.ok()) << c.name;
        const RgbaImage png = readBackPng(result.bytes);
        ASSERT_EQ((PixelSize{png.width, png.height}), (PixelSize{20, 10}));
        // Away from the colour edge, where JPEG blurs.
        for (const int x : {2, 17}) {
            for (int ch = 0; ch < 4; ++ch) {
                // Row 5 of the 20-wide picture, at columns 2 and 17: four bytes per pixel, plus
                // the channel.
                const std::size_t i = std::size_t(5 * 20 + x) * 4 + ch;
                EXPECT_NEAR(png.pixels[i], image.pixels[i], c.tolerance) << c.name;
            }
        }
    }
}

TEST(PictureConversionTest, UndecodablePictureIsAFailure)
{
    const Bytes png = pngOf(whiteDisc(40));
    const Bytes truncatedPng(png.begin(), png.begin() + 40);
    Bytes brokenPng = png;
    // Leaves the first 40 bytes (signature, header and the start of the next chunk) and the last
    // 12 intact, and scrambles everything between.
    for (std::size_t i = 40; i < brokenPng.size() - 12; ++i) {
        brokenPng[i] ^= 0x5A;
    }
    const Bytes gif = twoFrameGif();
    // The header and the screen descriptor only, without even the colour table that the flags
    // announce.
    const Bytes truncatedGif(gif.begin(), gif.begin() + 13);
    // A RIFF header that declares 4 bytes and holds nothing after "WEBP".
    const Bytes webpHeaderOnly = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'};
    const Bytes jpegHeaderOnly = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10};
    const Bytes text = {'<', 's', 'v', 'g', '>'};
    // 16 x 255 codes in one table, where a JPEG has room for 256.
    Bytes jpegHuffmanOverflow = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00};
    jpegHuffmanOverflow.insert(jpegHuffmanOverflow.end(), 16, 0xFF);

    struct Case {
        const char* name;
        Bytes bytes;
        PictureFailure failure;
    };
    const Case cases[] = {
        {"empty", {}, PictureFailure::UnknownFormat},
        {"text", text, PictureFailure::UnknownFormat},
        {"truncated PNG", truncatedPng, PictureFailure::Undecodable},
        {"broken PNG", brokenPng, PictureFailure::Undecodable},
        {"truncated GIF", truncatedGif, PictureFailure::Undecodable},
        {"WebP header only", webpHeaderOnly, PictureFailure::Undecodable},
        {"JPEG header only", jpegHeaderOnly, PictureFailure::Undecodable},
        {"JPEG Huffman table over 256 codes", jpegHuffmanOverflow, PictureFailure::Undecodable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Size 24 forces a full decode of every case.
        const ConvertedPicture result = convert(c.bytes, 24);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.bytes.empty());
        EXPECT_FALSE(failureText(result.failure).empty());
        // --png alone converts only what is not PNG already.
        if (detectPictureFormat(c.bytes) != PictureFormat::Png) {
            EXPECT_EQ(convert(c.bytes, 0, true).failure, c.failure);
        }
        // Without options nothing is looked at.
        EXPECT_EQ(convert(c.bytes, 0).bytes, c.bytes);
    }
}

TEST(PictureConversionTest, PngDecodesAsStbImageDecodesItWhateverItsRowFilter)
{
    // Random samples take every branch of the Paeth predictor, ties included.
    std::mt19937 random(7);
    const RgbaImage image = makeImage(37, 23, [&random](int, int) {
        // Green takes only 0, 127 or 254, and alpha only 0 or 255, so neighbouring samples often
        // tie.
        return Rgba{std::uint8_t(random()), std::uint8_t(random() % 3 * 127),
                    std::uint8_t(random()), std::uint8_t(random() % 2 * 255)};
    });
    // None, sub, up, average, Paeth; then each row its own.
    for (const int filter : {0, 1, 2, 3, 4, -1}) {
        SCOPED_TRACE(filter);
        // A global setting in stb_image_write; it is put back to -1 after the loop, so later
        // writes choose a filter per row again.
        stbi_write_force_png_filter = filter;
        Bytes png;
        ASSERT_TRUE(stbi_write_png_to_func(&appendBytes, &png, image.width, image.height, 4,
                                           image.pixels.data(), image.width * 4));
        RgbaImage decoded;
        ASSERT_EQ(decodePicture(png, decoded), PictureFailure::None);
        EXPECT_EQ(decoded.width, image.width);
        EXPECT_EQ(decoded.height, image.height);
        EXPECT_EQ(decoded.pixels, image.pixels);
    }
    stbi_write_force_png_filter = -1;
}

TEST(PictureConversionTest, SizeOutsideTheRangeIsRefused)
{
    const Bytes png = pngOf(whiteDisc(24));
    // Valid sizes run from 16 to 512 inclusive. Each value here falls outside that range and is
    // refused before anything is decoded.
    for (const int size : {-1, 1, 15, 513, 100000}) {
        EXPECT_EQ(convert(png, size).failure, PictureFailure::InvalidSize) << size;
    }
    for (const int size : {16, 512}) {
        EXPECT_TRUE(convert(png, size).ok()) << size;
    }
}

// Writes the lowest bytes count bytes of value, least significant first, as GIF and WebP store
// sizes.
void appendLittleEndian(Bytes& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(std::uint8_t(value >> (8 * i)));
    }
}

void appendBigEndian(Bytes& out, std::uint32_t value)
{
    out.insert(out.end(), {std::uint8_t(value >> 24), std::uint8_t(value >> 16),
                           std::uint8_t(value >> 8), std::uint8_t(value)});
}

// A PNG that ends after its header, which announces the size and sample bits.
Bytes pngHeader(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth)
{
    // PNG signature, then the IHDR chunk's length 13 and its type.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    appendBigEndian(png, width);
    appendBigEndian(png, height);
    // Colour type 6 (RGBA), then compression, filter and interlace methods, all 0.
    png.insert(png.end(), {bitDepth, 6, 0, 0, 0});
    appendBigEndian(png, 0);  // CRC, which the header reading does not check
    return png;
}

// A GIF of one transparent pixel on a screen of the given size.
Bytes gifOnScreen(int width, int height)
{
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    appendLittleEndian(gif, std::uint32_t(width), 2);
    appendLittleEndian(gif, std::uint32_t(height), 2);
    // Flags 0x80 give a global table of two entries, with background 0 and aspect 0, followed by
    // the colours black and white.
    gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
    // Index 0 is both the only pixel and the transparent index.
    appendGifFrame(gif, 1, 1, {0}, 0);
    gif.push_back(0x3B);
    return gif;
}

// A JPEG that ends after its frame header.
Bytes jpegHeader(int width, int height)
{
    // Start of image, then a baseline frame header of length 17 with 8-bit precision.
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8};
    // Height, then width, each big-endian in two bytes, then three components.
    jpeg.insert(jpeg.end(), {std::uint8_t(height >> 8), std::uint8_t(height),
                             std::uint8_t(width >> 8), std::uint8_t(width), 3});
    // Each component gives its id, 1x1 sampling and quantisation table 0.
    jpeg.insert(jpeg.end(), {1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
    return jpeg;
}

void appendWebPChunk(Bytes& webp, const char* type, const Bytes& payload)
{
    webp.insert(webp.end(), type, type + 4);
    appendLittleEndian(webp, std::uint32_t(payload.size()), 4);
    webp.insert(webp.end(), payload.begin(), payload.end());
    // RIFF chunks are padded to an even length, and the pad byte is not counted in the chunk size.
    if (payload.size() % 2) {
        webp.push_back(0);
    }
}

// An animated WebP: one lossless pixel on a canvas of the given size.
Bytes webpOnCanvas(int width, int height)
{
    const std::uint8_t pixel[4] = {10, 20, 30, 255};
    std::uint8_t* encoded = nullptr;
    const std::size_t length = WebPEncodeLosslessRGBA(pixel, 1, 1, 4, &encoded);
    // The still picture's chunks, after "RIFF", its size and "WEBP".
    const Bytes still(encoded + 12, encoded + length);
    WebPFree(encoded);

    // VP8X flags with only the animation bit set, followed by three reserved bytes.
    Bytes canvas = {0x02, 0, 0, 0};  // animation
    // The canvas size is stored minus one in 24 bits, so 4096 is written as 4095.
    appendLittleEndian(canvas, std::uint32_t(width - 1), 3);
    appendLittleEndian(canvas, std::uint32_t(height - 1), 3);
    // Frame X and Y offsets and width and height minus one, three bytes each and all zero, then a
    // duration of 100 and a flags byte of 0.
    Bytes frame(12, 0);  // at 0, 0; 1 x 1
    frame.insert(frame.end(), {100, 0, 0, 0});
    frame.insert(frame.end(), still.begin(), still.end());
    Bytes chunks;
    appendWebPChunk(chunks, "VP8X", canvas);
    // Background colour and loop count, all zero.
    appendWebPChunk(chunks, "ANIM", {0, 0, 0, 0, 0, 0});
    appendWebPChunk(chunks, "ANMF", frame);
    Bytes webp = {'R', 'I', 'F', 'F'};
    // The RIFF size counts "WEBP" and the chunks, but not "RIFF" or the size field itself.
    appendLittleEndian(webp, std::uint32_t(chunks.size() + 4), 4);
    webp.insert(webp.end(), {'W', 'E', 'B', 'P'});
    webp.insert(webp.end(), chunks.begin(), chunks.end());
    return webp;
}

TEST(PictureConversionTest, PictureOverThePixelBudgetIsRefusedBeforeDecoding)
{
    struct Case {
        const char* name;
        Bytes bytes;
        PictureFailure header;
    };
    // As the cases show, each side is capped at 4096 and the total at 4096*4096 pixels of 8-bit
    // samples, with 16-bit samples counting double. So 4097x1 is refused although it is tiny, and
    // 4096x2048 at 16 bits passes.
    const Case cases[] = {
        {"PNG at the budget", pngHeader(4096, 4096, 8), PictureFailure::None},
        {"PNG one column over", pngHeader(4097, 1, 8), PictureFailure::TooLarge},
        {"PNG 65536 wide", pngHeader(65536, 16, 8), PictureFailure::TooLarge},
        {"16-bit PNG of half the budget", pngHeader(4096, 2048, 16), PictureFailure::None},
        {"16-bit PNG over it", pngHeader(4096, 4096, 16), PictureFailure::TooLarge},
        {"GIF screen at the budget", gifOnScreen(4096, 4096), PictureFailure::None},
        {"GIF screen 8192 x 8192", gifOnScreen(8192, 8192), PictureFailure::TooLarge},
        {"JPEG 4097 wide", jpegHeader(4097, 8), PictureFailure::TooLarge},
        {"JPEG at the budget", jpegHeader(4096, 4096), PictureFailure::None},
        {"WebP canvas 4097 wide", webpOnCanvas(4097, 1), PictureFailure::TooLarge},
        {"WebP canvas at the budget", webpOnCanvas(4096, 4096), PictureFailure::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureHeader header;
        // readPictureHeader sees only the header; the cases at the budget end right after it and
        // are never converted.
        EXPECT_EQ(readPictureHeader(c.bytes, header), c.header);
        if (c.header == PictureFailure::TooLarge) {
            // A picture over the budget fails as TooLarge, not as Undecodable, even though its
            // bytes stop after the header.
            EXPECT_EQ(convert(c.bytes, 32).failure, PictureFailure::TooLarge);
            // --png alone keeps a PNG unread.
            if (detectPictureFormat(c.bytes) != PictureFormat::Png) {
                EXPECT_EQ(convert(c.bytes, 0, true).failure, PictureFailure::TooLarge);
            }
        }
    }
    // The pictures beside the bombs are whole and decode.
    for (const Bytes& small : {gifOnScreen(3, 2), webpOnCanvas(2, 3)}) {
        EXPECT_TRUE(convert(small, 16).ok());
    }
}

TEST(PictureConversionTest, PngOfTheSizeIsKeptOnlyWhenItDecodesWhole)
{
    const Bytes png = foreignPngOf(whiteDisc(24));
    Bytes flipped = png;
    // Flips a byte near the middle, inside the compressed image data, while every chunk keeps its
    // length.
    flipped[png.size() / 2] ^= 0xFF;
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // 33 bytes hold the signature and the IHDR chunk; the end chunk is the last 12 bytes.
    const Case cases[] = {
        {"header only", Bytes(png.begin(), png.begin() + 33)},
        {"half the data", Bytes(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2))},
        {"without its end chunk", Bytes(png.begin(), png.end() - 12)},
        {"a flipped data byte", flipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Size 24 is the picture's own size, so keeping the bytes as they are still requires that
        // they decode whole.
        const ConvertedPicture result = convert(c.bytes, 24);
        EXPECT_EQ(result.failure, PictureFailure::Undecodable);
        EXPECT_TRUE(result.bytes.empty());
    }
}

TEST(PictureConversionTest, EmptyImageDataChunksReadAsStbImageReadsThem)
{
    // An empty IDAT before the first with data, which stb_image once read
    // from a null buffer; broken data sends the picture to stb_image as it came.
    const RgbaImage disc = whiteDisc(24);
    const Bytes png = foreignPngOf(disc);
    // A zero-length IDAT chunk: its length, its type and the CRC of the type alone.
    const Bytes emptyChunk = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    Bytes withEmpty = png;
    // Inserted right after IHDR, which ends at byte 33.
    withEmpty.insert(withEmpty.begin() + 33, emptyChunk.begin(), emptyChunk.end());
    Bytes broken = withEmpty;
    // Skips the signature and IHDR (33), the empty chunk (12), the next chunk's length and type
    // (8) and its 2-byte zlib header, and stops before the last 16 bytes: the data chunk's CRC and
    // the 12-byte end chunk.
    for (std::size_t i = 33 + 12 + 8 + 2; i < broken.size() - 16; ++i) {
        broken[i] ^= 0x5A;
    }
    // Before the header: refused, as stb_image refuses it.
    Bytes beforeHeader = png;
    // Placed right after the 8-byte signature, ahead of IHDR.
    beforeHeader.insert(beforeHeader.begin() + 8, emptyChunk.begin(), emptyChunk.end());

    RgbaImage image;
    ASSERT_EQ(decodePicture(withEmpty, image), PictureFailure::None);
    EXPECT_EQ(image.pixels, disc.pixels);
    EXPECT_EQ(decodePicture(broken, image), PictureFailure::Undecodable);
    EXPECT_EQ(decodePicture(beforeHeader, image), PictureFailure::Undecodable);
}

TEST(PictureConversionTest, EverySizeFromOneDecodingIsWhatEachSizeAloneGives)
{
    const Bytes png = foreignPngOf(whiteDisc(40));
    const Bytes gif = twoFrameGif();
    // Includes 40, the disc's own size, and 0, so the one call must keep, re-encode and scale in
    // the same way single calls do.
    const int sizes[] = {16, 40, 0, 33};
    for (const bool toPng : {false, true}) {
        for (const Bytes& bytes : {png, gif}) {
            // The options carry size 0; each result's size comes from sizes, in the same order.
            const std::vector<ConvertedPicture> all = convertPicture(bytes, sizes, {0, toPng});
            ASSERT_EQ(all.size(), std::size(sizes));
            for (std::size_t i = 0; i < all.size(); ++i) {
                const ConvertedPicture alone = convert(bytes, sizes[i], toPng);
                EXPECT_EQ(all[i].bytes, alone.bytes) << sizes[i];
                EXPECT_EQ(all[i].format, alone.format) << sizes[i];
            }
        }
    }
    // One failure stands for every size.
    const std::vector<ConvertedPicture> failed =
        convertPicture(Bytes(png.begin(), png.begin() + 40), sizes, {});
    // A decoding failure gives a single result instead of one per size.
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed.front().failure, PictureFailure::Undecodable);
    const int invalid[] = {16, 600};
    // With 600 out of range, the first result reports InvalidSize.
    EXPECT_EQ(convertPicture(png, invalid, {}).front().failure, PictureFailure::InvalidSize);
}

}  // namespace
}  // namespace pictorel
