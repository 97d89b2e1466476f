#include "pack/PictureConversion.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <spng.h>
#include <stb_image.h>
#include <stb_image_resize.h>
#include <webp/decode.h>
#include <webp/demux.h>

namespace pictorel {

namespace {

// zlib level for the written PNGs. Chat-sized pictures are a few kilobytes;
// level 6 makes them only about 2 % smaller but takes longer.
constexpr int PngCompressionLevel = 2;
// Paeth on every row: within about 1 % of the size that trying every filter
// per row gives, at a third of the encoding time.
constexpr int PngFilters = SPNG_FILTER_CHOICE_PAETH;

// A zlib window and hash table no larger than the picture's data: for a
// chat-sized picture, setting up zlib's default 32 KiB window and 64 KiB hash
// table costs more than compressing it.
int zlibWindowBits(std::size_t dataSize)
{
    int bits = 9;
    while (bits < 15 && (std::size_t(1) << bits) < dataSize) {
        ++bits;
    }
    return bits;
}

bool startsWith(std::span<const std::uint8_t> bytes, std::size_t offset, const char* magic,
                std::size_t length)
{
    return bytes.size() >= offset + length &&
           std::memcmp(bytes.data() + offset, magic, length) == 0;
}

bool withinLimits(int width, int height)
{
    return width > 0 && height > 0 && width <= MaxDecodedSide && height <= MaxDecodedSide;
}

// WebP goes through the animation decoder, which takes still pictures too and
// gives the first frame fully composed on its canvas.
PictureFailure decodeWebP(std::span<const std::uint8_t> bytes, RgbaImage& image)
{
    int width = 0;
    int height = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height)) {
        return PictureFailure::Undecodable;
    }
    if (!withinLimits(width, height)) {
        return PictureFailure::TooLarge;
    }
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        return PictureFailure::Undecodable;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData data{bytes.data(), bytes.size()};
    const std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
        WebPAnimDecoderNew(&data, &options), &WebPAnimDecoderDelete);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) {
        return PictureFailure::Undecodable;
    }
    const int canvasWidth = static_cast<int>(info.canvas_width);
    const int canvasHeight = static_cast<int>(info.canvas_height);
    if (!withinLimits(canvasWidth, canvasHeight)) {
        return PictureFailure::TooLarge;
    }
    std::uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || frame == nullptr) {
        return PictureFailure::Undecodable;
    }
    image.width = canvasWidth;
    image.height = canvasHeight;
    image.pixels.assign(frame, frame + std::size_t(canvasWidth) * canvasHeight * 4);
    return PictureFailure::None;
}

// PNG, GIF (first frame) and JPEG.
PictureFailure decodeWithStb(std::span<const std::uint8_t> bytes, RgbaImage& image)
{
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        return PictureFailure::Undecodable;
    }
    if (!withinLimits(width, height)) {
        return PictureFailure::TooLarge;
    }
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(data, length, &width, &height, &channels, 4), &stbi_image_free);
    if (!pixels) {
        return PictureFailure::Undecodable;
    }
    image.width = width;
    image.height = height;
    image.pixels.assign(pixels.get(), pixels.get() + std::size_t(width) * height * 4);
    return PictureFailure::None;
}

ConvertedPicture keep(std::span<const std::uint8_t> bytes, PictureFormat format)
{
    ConvertedPicture result;
    result.format = format;
    result.bytes.assign(bytes.begin(), bytes.end());
    return result;
}

ConvertedPicture fail(PictureFailure failure)
{
    ConvertedPicture result;
    result.failure = failure;
    return result;
}

}  // namespace

PictureFormat detectPictureFormat(std::span<const std::uint8_t> bytes)
{
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1a\n", 8)) {
        return PictureFormat::Png;
    }
    if (startsWith(bytes, 0, "GIF87a", 6) || startsWith(bytes, 0, "GIF89a", 6)) {
        return PictureFormat::Gif;
    }
    if (startsWith(bytes, 0, "\xff\xd8\xff", 3)) {
        return PictureFormat::Jpeg;
    }
    if (startsWith(bytes, 0, "RIFF", 4) && startsWith(bytes, 8, "WEBP", 4)) {
        return PictureFormat::WebP;
    }
    return PictureFormat::Unknown;
}

const char* fileExtension(PictureFormat format)
{
    switch (format) {
        case PictureFormat::Png:
            return "png";
        case PictureFormat::Gif:
            return "gif";
        case PictureFormat::Jpeg:
            return "jpg";
        case PictureFormat::WebP:
            return "webp";
        case PictureFormat::Unknown:
            break;
    }
    return "";
}

std::string failureText(PictureFailure failure)
{
    switch (failure) {
        case PictureFailure::None:
            break;
        case PictureFailure::UnknownFormat:
            return "Die Bilddaten haben kein bekanntes Format (PNG, GIF, JPEG oder WebP).";
        case PictureFailure::Undecodable:
            return "Die Bilddaten sind beschädigt oder nicht lesbar.";
        case PictureFailure::TooLarge:
            return "Das Bild ist größer als " + std::to_string(MaxDecodedSide) + " × " +
                   std::to_string(MaxDecodedSide) + " Pixel.";
        case PictureFailure::InvalidSize:
            return "Die Bildgröße muss zwischen " + std::to_string(MinPictureSize) + " und " +
                   std::to_string(MaxPictureSize) + " Pixel liegen.";
        case PictureFailure::EncodingFailed:
            return "Das Bild konnte nicht als PNG geschrieben werden.";
    }
    return {};
}

PictureFailure decodePicture(std::span<const std::uint8_t> bytes, RgbaImage& image)
{
    image = RgbaImage();
    if (bytes.size() > INT_MAX) {
        return PictureFailure::TooLarge;
    }
    switch (detectPictureFormat(bytes)) {
        case PictureFormat::Unknown:
            return PictureFailure::UnknownFormat;
        case PictureFormat::WebP:
            return decodeWebP(bytes, image);
        case PictureFormat::Png:
        case PictureFormat::Gif:
        case PictureFormat::Jpeg:
            break;
    }
    return decodeWithStb(bytes, image);
}

PixelSize scaledSize(PixelSize size, int longerSide)
{
    const bool wide = size.width >= size.height;
    const std::int64_t longer = wide ? size.width : size.height;
    const std::int64_t shorter = wide ? size.height : size.width;
    if (longer <= 0) {
        return {};
    }
    const int scaled = static_cast<int>(
        std::max<std::int64_t>(1, (2 * shorter * longerSide + longer) / (2 * longer)));
    return wide ? PixelSize{longerSide, scaled} : PixelSize{scaled, longerSide};
}

RgbaImage scalePicture(const RgbaImage& image, int longerSide)
{
    const PixelSize size = scaledSize({image.width, image.height}, longerSide);
    if (size == PixelSize{image.width, image.height}) {
        return image;
    }
    RgbaImage scaled;
    scaled.width = size.width;
    scaled.height = size.height;
    scaled.pixels.resize(std::size_t(size.width) * size.height * 4);
    const bool shrinking = size.width < image.width;
    // No flags: the resizer weights every sample by its alpha (premultiplies)
    // and divides it out again; the colour channels are filtered as linear
    // light, alpha as it is.
    const int done = stbir_resize_uint8_generic(
        image.pixels.data(), image.width, image.height, 0, scaled.pixels.data(), size.width,
        size.height, 0, 4, 3, 0, STBIR_EDGE_CLAMP,
        shrinking ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_SRGB,
        nullptr);
    // With valid sizes the only way it fails is its one allocation.
    if (!done) {
        throw std::bad_alloc();
    }
    return scaled;
}

PictureFailure encodePng(const RgbaImage& image, std::vector<std::uint8_t>& png)
{
    png.clear();
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != std::size_t(image.width) * image.height * 4) {
        return PictureFailure::EncodingFailed;
    }
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(
        spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
    if (!context) {
        throw std::bad_alloc();
    }
    // Each row is written with its filter type byte.
    const int windowBits = zlibWindowBits(image.pixels.size() + std::size_t(image.height));
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(image.width);
    header.height = static_cast<std::uint32_t>(image.height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1) ||
        spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, PngCompressionLevel) ||
        spng_set_option(context.get(), SPNG_FILTER_CHOICE, PngFilters) ||
        spng_set_option(context.get(), SPNG_IMG_WINDOW_BITS, windowBits) ||
        spng_set_option(context.get(), SPNG_IMG_MEM_LEVEL, std::max(1, windowBits - 7)) ||
        spng_set_ihdr(context.get(), &header) ||
        spng_encode_image(context.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE)) {
        return PictureFailure::EncodingFailed;
    }
    std::size_t length = 0;
    int error = 0;
    const std::unique_ptr<void, decltype(&std::free)> buffer(
        spng_get_png_buffer(context.get(), &length, &error), &std::free);
    if (!buffer || error) {
        return PictureFailure::EncodingFailed;
    }
    const auto* begin = static_cast<const std::uint8_t*>(buffer.get());
    png.assign(begin, begin + length);
    return PictureFailure::None;
}

ConvertedPicture convertPicture(std::span<const std::uint8_t> bytes, const PictureOptions& options)
{
    const int size = options.size;
    if (size != 0 && (size < MinPictureSize || size > MaxPictureSize)) {
        return fail(PictureFailure::InvalidSize);
    }
    const PictureFormat format = detectPictureFormat(bytes);
    if (size == 0 && (!options.png || format == PictureFormat::Png)) {
        return keep(bytes, format);
    }
    if (size != 0 && format == PictureFormat::Png && bytes.size() <= INT_MAX) {
        // The header alone tells whether the picture has the size already.
        int width = 0;
        int height = 0;
        int channels = 0;
        if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                                  &channels) &&
            std::max(width, height) == size) {
            return keep(bytes, format);
        }
    }
    RgbaImage image;
    if (const PictureFailure failure = decodePicture(bytes, image);
        failure != PictureFailure::None) {
        return fail(failure);
    }
    if (size != 0) {
        image = scalePicture(image, size);
    }
    ConvertedPicture result;
    result.failure = encodePng(image, result.bytes);
    result.format = result.ok() ? PictureFormat::Png : PictureFormat::Unknown;
    return result;
}

}  // namespace pictorel
