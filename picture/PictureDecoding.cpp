// Reading a picture's header against the pixel budget, and decoding its
// first frame: WebP with libwebp, everything else with stb_image.
#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include <webp/decode.h>
#include <webp/demux.h>

#include "picture/PictureConversion.h"
#include "picture/PngInflate.h"
#include "picture/StbImage.h"

namespace pictorel {

namespace {

// The inflated copy of a chat-sized picture is kept from picture to picture.
constexpr std::size_t keptStoredCapacity = std::size_t(1) << 20;

bool withinBudget(const PictureHeader& header)
{
    return header.width > 0 && header.height > 0 && header.width <= maxDecodedSide &&
           header.height <= maxDecodedSide && header.decodedPixels() <= maxDecodedPixels;
}

// Whether every Huffman table a JPEG defines holds at most the 256 codes
// there are room for. stb_image does not check this and writes beyond its
// tables. Every FF C4 (a DHT marker, after any fill bytes) is checked, also
// one that stands inside other data: entropy-coded data never holds one,
// and a false find only refuses a picture that is odd anyway.
bool jpegHuffmanTablesFit(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t maxCodes = 256;
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (bytes[at] != 0xFF || bytes[at + 1] != 0xC4) {
            continue;
        }
        // Each table: its class and number, 16 counts, then its codes. As
        // stb_image does, tables are read while the segment's length is not
        // used up, past its end if they say so; nothing lies past the bytes.
        std::int64_t left = (std::int64_t(bytes[at + 2]) << 8 | bytes[at + 3]) - 2;
        for (std::size_t table = at + 4; left > 0;) {
            std::size_t codes = 0;
            for (std::size_t i = table + 1; i <= table + 16 && i < bytes.size(); ++i) {
                codes += bytes[i];
            }
            if (codes > maxCodes) {
                return false;
            }
            table += 17 + codes;
            left -= std::int64_t(17 + codes);
        }
    }
    return true;
}

void assignPixels(RgbaImage& image, int width, int height, const std::uint8_t* pixels)
{
    image.pixels.assign(pixels, pixels + std::size_t(width) * height * 4);
    image.width = width;
    image.height = height;
}

// WebP goes through the animation decoder, which takes still pictures too and
// gives the first frame fully composed on its canvas.
PictureFailure decodeWebP(std::span<const std::uint8_t> bytes, RgbaImage& image)
{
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
    // The header's canvas passed the budget; the container's must be the same.
    PictureHeader canvas{PictureFormat::WebP, static_cast<int>(info.canvas_width),
                         static_cast<int>(info.canvas_height)};
    if (info.canvas_width > INT_MAX || info.canvas_height > INT_MAX || !withinBudget(canvas)) {
        return PictureFailure::TooLarge;
    }
    std::uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || frame == nullptr) {
        return PictureFailure::Undecodable;
    }
    assignPixels(image, canvas.width, canvas.height, frame);
    return PictureFailure::None;
}

PictureFailure decodeWithStbAlone(std::span<const std::uint8_t> bytes, RgbaImage& image);

// PNG, GIF (first frame) and JPEG.
PictureFailure decodeWithStb(std::span<const std::uint8_t> bytes, RgbaImage& image)
{
    if (detectPictureFormat(bytes) != PictureFormat::Png) {
        return decodeWithStbAlone(bytes, image);
    }
    if (decodeRgbaPng(bytes, image)) {
        return PictureFailure::None;
    }
    thread_local std::vector<std::uint8_t> padded;
    thread_local std::vector<std::uint8_t> whole;
    thread_local std::vector<std::uint8_t> stored;
    std::span<const std::uint8_t> png = padPalette(bytes, padded) ? padded : bytes;
    if (dropEmptyImageData(png, whole)) {
        png = whole;
    }
    // The image data inflated by libdeflate first; what that does not take,
    // stb_image reads as it came.
    PictureFailure failure =
        inflatePng(png, stored) ? decodeWithStbAlone(stored, image) : PictureFailure::Undecodable;
    if (failure != PictureFailure::None) {
        failure = decodeWithStbAlone(png, image);
    }
    for (std::vector<std::uint8_t>* buffer : {&padded, &whole, &stored}) {
        if (buffer->capacity() > keptStoredCapacity) {
            *buffer = {};
        }
    }
    return failure;
}

PictureFailure decodeWithStbAlone(std::span<const std::uint8_t> bytes, RgbaImage& image)
{
    int width = 0;
    int height = 0;
    bool outOfMemory = false;
    const stb::Pixels pixels = stb::loadRgba(bytes, width, height, outOfMemory);
    if (!pixels) {
        if (outOfMemory) {
            throw std::bad_alloc();
        }
        return PictureFailure::Undecodable;
    }
    assignPixels(image, width, height, pixels.get());
    return PictureFailure::None;
}

}  // namespace

std::int64_t PictureHeader::decodedPixels() const
{
    return std::int64_t(width) * height * (bitDepth > 8 ? 2 : 1);
}

PictureFailure readPictureHeader(std::span<const std::uint8_t> bytes, PictureHeader& header)
{
    header = PictureHeader();
    header.format = detectPictureFormat(bytes);
    if (header.format == PictureFormat::Unknown) {
        return PictureFailure::UnknownFormat;
    }
    if (bytes.size() > INT_MAX) {
        return PictureFailure::TooLarge;
    }
    if (header.format == PictureFormat::WebP) {
        // For an extended WebP (animation, alpha) the canvas.
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
            return PictureFailure::Undecodable;
        }
        header.width = features.width;
        header.height = features.height;
    } else {
        if (header.format == PictureFormat::Jpeg && !jpegHuffmanTablesFit(bytes)) {
            return PictureFailure::Undecodable;
        }
        // A GIF's logical screen, which stb decodes every frame onto; a frame
        // reaching beyond it is refused as broken.
        const bool png = header.format == PictureFormat::Png;
        if (!(png ? stb::pngInfo : stb::info)(bytes, header.width, header.height)) {
            return PictureFailure::Undecodable;
        }
        if (png && stb::is16Bit(bytes)) {
            header.bitDepth = 16;
        }
    }
    return withinBudget(header) ? PictureFailure::None : PictureFailure::TooLarge;
}

PictureFailure decodePicture(std::span<const std::uint8_t> bytes, RgbaImage& image)
{
    image = RgbaImage();
    PictureHeader header;
    if (const PictureFailure failure = readPictureHeader(bytes, header);
        failure != PictureFailure::None) {
        return failure;
    }
    return header.format == PictureFormat::WebP ? decodeWebP(bytes, image)
                                                : decodeWithStb(bytes, image);
}

}  // namespace pictorel
