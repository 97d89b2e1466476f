// Every PNG the conversion writes for the bundled sample, at sizes that
// shrink and enlarge, read by libspng, which checks every chunk's CRC and
// the image data's Adler-32, and by stb_image: both take it and agree.
#include <memory>

#include <gtest/gtest.h>
#include <spng.h>
#include <stb_image.h>

#include "pack/PackEngine.h"
#include "picture/PictureConversion.h"
#include "tests/support/ChartBuilder.h"
#include "tests/support/Scratch.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

const fs::path sampleChart = fs::path(PICTOREL_FIXTURES) / "../../samples/full-emoji-list.html";

// The RGBA pixels libspng reads, after its checks; empty when it refuses the file.
std::vector<std::uint8_t> spngPixels(const std::string& png, int& width, int& height)
{
    // The unique_ptr frees the context on every return path.
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0),
                                                                      &spng_ctx_free);
    // A bad CRC in critical and ancillary chunks alike fails decoding instead of being skipped.
    spng_set_crc_action(context.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    spng_ihdr header{};
    std::size_t length = 0;
    std::vector<std::uint8_t> pixels;
    // Any nonzero libspng result counts as a refusal and returns empty pixels.
    if (spng_set_png_buffer(context.get(), png.data(), png.size()) ||
        spng_get_ihdr(context.get(), &header) ||
        spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &length)) {
        return {};
    }
    pixels.resize(length);
    // SPNG_DECODE_TRNS turns a tRNS chunk into alpha, so the output matches stb's four channels.
    if (spng_decode_image(context.get(), pixels.data(), length, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
        return {};
    }
    // Width and height are set only after a successful decode.
    width = static_cast<int>(header.width);
    height = static_cast<int>(header.height);
    return pixels;
}

TEST(PngOutputTest, EveryWrittenPictureOfTheSampleReadsBackWithLibspngAndStb)
{
    Scratch scratch;
    std::vector<Chart> charts;
    charts.push_back(openChart(sampleChart));
    fs::create_directories(scratch.root / "out");
    PackRequest request;
    request.columns = {{0, scratch.root / "out"}};
    request.ucs4 = true;
    // Each picture is written once at each of these three sizes.
    request.sizes = {16, 33, 100};
    const PackReport report = writePack(charts, request);
    ASSERT_TRUE(report.ok());
    std::size_t checked = 0;
    // Recursive, because each size goes to its own directory named by that size, as the check
    // below reads it.
    for (const auto& entry : fs::recursive_directory_iterator(scratch.root / "out")) {
        if (entry.path().extension() != ".png") {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        const std::string png = readAll(entry.path());
        int width = 0;
        int height = 0;
        const std::vector<std::uint8_t> pixels = spngPixels(png, width, height);
        ASSERT_FALSE(pixels.empty());
        int stbWidth = 0;
        int stbHeight = 0;
        int channels = 0;
        // Forcing four channels makes stb's buffer the same w * h * 4 bytes as libspng's RGBA8
        // output.
        const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> stb(
            stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                  static_cast<int>(png.size()), &stbWidth, &stbHeight, &channels,
                                  4),
            &stbi_image_free);
        ASSERT_NE(stb, nullptr);
        ASSERT_EQ(stbWidth, width);
        ASSERT_EQ(stbHeight, height);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), stb.get()));
        // The picture's longer side must equal the size its directory is named for.
        EXPECT_EQ(std::max(width, height), std::stoi(entry.path().parent_path().filename()));
        ++checked;
    }
    // Three sizes, so three files for each picture written.
    EXPECT_EQ(checked, 3 * report.columns[0].written);
    // Guards against passing with almost nothing written.
    EXPECT_GT(report.columns[0].written, 10u);
}

}  // namespace
}  // namespace pictorel
