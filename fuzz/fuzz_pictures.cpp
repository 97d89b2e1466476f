// One picture's bytes through every path of the conversion: the header
// against the pixel budget, each decoder, scaling by every filter and the PNG
// written. Two option bytes come first: --png and the filter, then which
// sizes to ask for. Whatever is written must read back, with libspng
// (checksums included) and stb_image alike, at the size it should have.
// A PNG decodes as stb_image alone decodes it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <spng.h>
#include <stb_image.h>

#include "fuzz/FuzzSupport.h"
#include "picture/PictureConversion.h"
#include "picture/PngInflate.h"

using namespace pictorel;

namespace {

constexpr int sizeChoices[] = {0, 16, 17, 24, 32, 33, 72, 100};
constexpr PictureFilter filters[] = {PictureFilter::Box, PictureFilter::Lanczos3,
                                     PictureFilter::Mitchell};

RgbaImage readWithSpng(const std::vector<std::uint8_t>& png)
{
    RgbaImage image;
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0),
                                                                      &spng_ctx_free);
    FUZZ_CHECK(context != nullptr);
    spng_ihdr header{};
    std::size_t length = 0;
    FUZZ_CHECK(spng_set_png_buffer(context.get(), png.data(), png.size()) == 0);
    FUZZ_CHECK(spng_get_ihdr(context.get(), &header) == 0);
    FUZZ_CHECK(spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &length) == 0);
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.pixels.resize(length);
    FUZZ_CHECK(spng_decode_image(context.get(), image.pixels.data(), length, SPNG_FMT_RGBA8, 0) ==
               0);
    return image;
}

void checkWritten(const ConvertedPicture& result, const PictureHeader& header, int size)
{
    FUZZ_CHECK(!result.bytes.empty());
    if (result.format != PictureFormat::Png) {
        return;
    }
    const RgbaImage spng = readWithSpng(result.bytes);
    int width = 0;
    int height = 0;
    int channels = 0;
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> stb(
        stbi_load_from_memory(result.bytes.data(), static_cast<int>(result.bytes.size()), &width,
                              &height, &channels, 4),
        &stbi_image_free);
    FUZZ_CHECK(stb != nullptr);
    FUZZ_CHECK(width == spng.width && height == spng.height);
    FUZZ_CHECK(std::equal(spng.pixels.begin(), spng.pixels.end(), stb.get()));
    const PixelSize expected = size == 0 ? PixelSize{header.width, header.height}
                                         : scaledSize({header.width, header.height}, size);
    FUZZ_CHECK((PixelSize{width, height} == expected));
}

// PNG image data goes through libdeflate before stb_image; stb_image alone
// must agree on whether the picture decodes and on every pixel.
void checkSameAsStbAlone(const std::vector<std::uint8_t>& bytes)
{
    RgbaImage image;
    const PictureFailure failure = decodePicture(bytes, image);
    int width = 0;
    int height = 0;
    int channels = 0;
    // A palette is filled up first, so that indices beyond it read black,
    // and empty image data chunks that stb_image would copy from null left out.
    std::vector<std::uint8_t> padded;
    std::vector<std::uint8_t> whole;
    const std::vector<std::uint8_t>& filled = padPalette(bytes, padded) ? padded : bytes;
    const std::vector<std::uint8_t>& png = dropEmptyImageData(filled, whole) ? whole : filled;
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> stb(
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels,
                              4),
        &stbi_image_free);
    FUZZ_CHECK((failure == PictureFailure::None) == (stb != nullptr));
    if (stb) {
        FUZZ_CHECK(width == image.width && height == image.height);
        FUZZ_CHECK(std::equal(image.pixels.begin(), image.pixels.end(), stb.get()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t flags = input.takeByte();
    const std::uint8_t sizeBits = input.takeByte();
    PictureOptions options;
    options.png = flags & 1;
    options.filter = filters[(flags >> 1) % 3];
    std::vector<int> sizes;
    for (int i = 0; i < 8; ++i) {
        if (sizeBits & (1 << i)) {
            sizes.push_back(sizeChoices[i]);
        }
    }
    if (sizes.empty()) {
        sizes.push_back(0);
    }
    const std::string_view rest = input.rest();
    const std::vector<std::uint8_t> bytes(rest.begin(), rest.end());

    PictureHeader header;
    const PictureFailure headerFailure = readPictureHeader(bytes, header);
    if (headerFailure == PictureFailure::None && header.format == PictureFormat::Png) {
        checkSameAsStbAlone(bytes);
    }
    const std::vector<ConvertedPicture> results = convertPicture(bytes, sizes, options);
    FUZZ_CHECK(!results.empty());
    if (!results.front().ok()) {
        FUZZ_CHECK(results.size() == 1);
        FUZZ_CHECK(results.front().bytes.empty());
        FUZZ_CHECK(headerFailure == PictureFailure::None ||
                   results.front().failure == headerFailure);
        return 0;
    }
    FUZZ_CHECK(results.size() == sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (results[i].format == PictureFormat::Png && results[i].bytes != bytes) {
            FUZZ_CHECK(headerFailure == PictureFailure::None);
            checkWritten(results[i], header, sizes[i]);
        }
    }
    // One decoding for all sizes gives what each size alone gives.
    options.size = sizes.front();
    FUZZ_CHECK(convertPicture(bytes, options).bytes == results.front().bytes);
    return 0;
}
