#include "pack/PictureConversion.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <spng.h>
#include <stb_image.h>
#include <webp/decode.h>
#include <webp/demux.h>

namespace pictorel {

namespace {

// zlib level for the written PNGs. Chat-sized pictures are a few kilobytes;
// level 6 makes them only about 2 % smaller but takes longer.
constexpr int PngCompressionLevel = 2;
// Paeth on every row: within about 1 % of the size that trying every filter
// per row gives, at a third of the encoding time. Chat-sized pictures, mostly
// flat colour and transparency, come out as small without any filter, and
// writing them takes a quarter less time.
constexpr int PngFilters = SPNG_FILTER_CHOICE_PAETH;
constexpr int SmallPngFilters = SPNG_FILTER_CHOICE_NONE;
constexpr std::size_t SmallPngPixels = 64 * 64;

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

// The scaler: separable, in linear light, on alpha-weighted samples. All
// pictures of a pack share their sizes, so the filter weights are computed
// once per thread and size pair; the pixels go through float vectors of the
// four channels, which the compiler maps onto SIMD registers.
using Float4 = float __attribute__((vector_size(16)));

struct LinearPixel {
    Float4 value;
};

double srgbToLinear(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double value)
{
    return value <= 0.0031308 ? value * 12.92 : 1.055 * std::pow(value, 1 / 2.4) - 0.055;
}

// The 8-bit value the exact formula rounds `value` to.
int roundedSrgb(float value)
{
    return static_cast<int>(std::floor(255 * linearToSrgb(value) + 0.5));
}

// Mitchell-Netravali (B = C = 1/3) for shrinking: smooths without ringing
// much. Catmull-Rom for enlarging: sharp, and exact where the pixels meet.
double mitchell(double x)
{
    x = std::abs(x);
    if (x < 1) {
        return (7 * x * x * x - 12 * x * x + 16.0 / 3) / 6;
    }
    if (x < 2) {
        return (-7.0 / 3 * x * x * x + 12 * x * x - 20 * x + 32.0 / 3) / 6;
    }
    return 0;
}

double catmullRom(double x)
{
    x = std::abs(x);
    if (x < 1) {
        return 1.5 * x * x * x - 2.5 * x * x + 1;
    }
    if (x < 2) {
        return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
    }
    return 0;
}

constexpr double FilterRadius = 2;

struct ColourTables {
    // 8-bit sRGB to linear light.
    std::array<float, 256> linear;
    // Linear light to 8-bit sRGB, rounded as the exact formula rounds: value k
    // begins at threshold[k], the linear light of k - 0.5. A bucket of
    // `start` is narrower than the steepest step between two thresholds, so
    // holds at most one of them and one comparison settles the value.
    static constexpr int Buckets = 4096;
    std::array<float, 257> threshold;
    std::array<std::uint8_t, Buckets + 1> start;

    ColourTables()
    {
        for (int i = 0; i < 256; ++i) {
            linear[i] = static_cast<float>(srgbToLinear(i / 255.0));
        }
        threshold[0] = 0;
        for (int k = 1; k < 256; ++k) {
            // The first float that rounds to k, not just the nearest one to
            // the exact threshold.
            float first = static_cast<float>(srgbToLinear((k - 0.5) / 255.0));
            while (roundedSrgb(first) < k) {
                first = std::nextafter(first, 1.0f);
            }
            while (roundedSrgb(std::nextafter(first, 0.0f)) >= k) {
                first = std::nextafter(first, 0.0f);
            }
            threshold[k] = first;
        }
        threshold[256] = 2;
        int k = 0;
        for (int i = 0; i <= Buckets; ++i) {
            const float bucket = static_cast<float>(i) / Buckets;
            while (threshold[k + 1] <= bucket) {
                ++k;
            }
            start[i] = static_cast<std::uint8_t>(k);
        }
    }

    // `value` in [0, 1].
    std::uint8_t toSrgb(float value) const
    {
        const int k = start[static_cast<int>(value * Buckets)];
        return static_cast<std::uint8_t>(k + (value >= threshold[k + 1]));
    }
};

const ColourTables& colourTables()
{
    static const ColourTables tables;
    return tables;
}

// For every target pixel along one axis, `taps` weights of the source pixels
// from `first` on. Edge pixels stand in for the pixels beyond the edge.
struct AxisWeights {
    int source = 0;
    int target = 0;
    int taps = 0;
    std::vector<int> first;
    std::vector<float> weights;
};

void computeWeights(AxisWeights& axis, int source, int target)
{
    const bool shrinking = target < source;
    const double scale = double(target) / source;
    // Shrinking stretches the filter over the source pixels of one target pixel.
    const double filterScale = shrinking ? scale : 1.0;
    const double radius = FilterRadius / filterScale;
    std::vector<double> sums(std::size_t(source), 0.0);
    std::vector<std::vector<double>> rows(target);
    std::vector<int> firsts(target);
    int taps = 1;
    for (int i = 0; i < target; ++i) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const double centre = (i + 0.5) / scale;
        const int from = static_cast<int>(std::floor(centre - radius));
        const int to = static_cast<int>(std::ceil(centre + radius));
        for (int j = from; j <= to; ++j) {
            const double x = (j + 0.5 - centre) * filterScale;
            sums[std::clamp(j, 0, source - 1)] += shrinking ? mitchell(x) : catmullRom(x);
        }
        int low = 0;
        int high = source - 1;
        while (low < high && sums[low] == 0) {
            ++low;
        }
        while (high > low && sums[high] == 0) {
            --high;
        }
        double total = 0;
        for (int j = low; j <= high; ++j) {
            total += sums[j];
        }
        rows[i].assign(sums.begin() + low, sums.begin() + high + 1);
        for (double& weight : rows[i]) {
            weight /= total;
        }
        firsts[i] = low;
        taps = std::max(taps, high - low + 1);
    }
    axis.source = source;
    axis.target = target;
    axis.taps = taps;
    axis.first.assign(target, 0);
    axis.weights.assign(std::size_t(target) * taps, 0.0f);
    for (int i = 0; i < target; ++i) {
        // Every target pixel reads `taps` source pixels; near the far edge
        // the window moves left, with zero weights in front.
        const int first = std::min(firsts[i], source - taps);
        axis.first[i] = first;
        float* weights = &axis.weights[std::size_t(i) * taps + (firsts[i] - first)];
        for (std::size_t j = 0; j < rows[i].size(); ++j) {
            weights[j] = static_cast<float>(rows[i][j]);
        }
    }
}

const AxisWeights& weightsFor(AxisWeights& cached, int source, int target)
{
    if (cached.source != source || cached.target != target) {
        computeWeights(cached, source, target);
    }
    return cached;
}

// Per thread, kept from picture to picture unless a large one made them large.
struct ScaleScratch {
    AxisWeights horizontal;
    AxisWeights vertical;
    std::vector<LinearPixel> row;
    std::vector<LinearPixel> columns;
    std::vector<LinearPixel> result;

    void trim()
    {
        constexpr std::size_t Keep = std::size_t(1) << 16;
        for (std::vector<LinearPixel>* buffer : {&row, &columns, &result}) {
            if (buffer->capacity() > Keep) {
                *buffer = {};
            }
        }
    }
};

void resample(const RgbaImage& image, RgbaImage& scaled)
{
    thread_local ScaleScratch scratch;
    const ColourTables& tables = colourTables();
    const int sourceWidth = image.width;
    const int sourceHeight = image.height;
    const int width = scaled.width;
    const int height = scaled.height;
    const AxisWeights& across = weightsFor(scratch.horizontal, sourceWidth, width);
    const AxisWeights& down = weightsFor(scratch.vertical, sourceHeight, height);
    scratch.row.resize(std::size_t(sourceWidth));
    scratch.columns.resize(std::size_t(sourceHeight) * width);
    scratch.result.resize(std::size_t(height) * width);
    LinearPixel* row = scratch.row.data();
    LinearPixel* columns = scratch.columns.data();
    LinearPixel* result = scratch.result.data();

    // Across: each source row in linear light, weighted by alpha, filtered to
    // the target width.
    for (int y = 0; y < sourceHeight; ++y) {
        const std::uint8_t* in = &image.pixels[std::size_t(y) * sourceWidth * 4];
        for (int x = 0; x < sourceWidth; ++x, in += 4) {
            const float alpha = in[3] * (1.0f / 255);
            row[x].value =
                Float4{tables.linear[in[0]], tables.linear[in[1]], tables.linear[in[2]], 1.0f} *
                alpha;
        }
        LinearPixel* out = &columns[std::size_t(y) * width];
        for (int x = 0; x < width; ++x) {
            const float* weights = &across.weights[std::size_t(x) * across.taps];
            const LinearPixel* taps = row + across.first[x];
            Float4 sum = {0, 0, 0, 0};
            for (int k = 0; k < across.taps; ++k) {
                sum += taps[k].value * weights[k];
            }
            out[x].value = sum;
        }
    }
    // Down: whole rows at a time.
    for (int y = 0; y < height; ++y) {
        LinearPixel* out = &result[std::size_t(y) * width];
        const float* weights = &down.weights[std::size_t(y) * down.taps];
        for (int x = 0; x < width; ++x) {
            out[x].value = Float4{0, 0, 0, 0};
        }
        for (int k = 0; k < down.taps; ++k) {
            const LinearPixel* in = &columns[std::size_t(down.first[y] + k) * width];
            const float weight = weights[k];
            for (int x = 0; x < width; ++x) {
                out[x].value += in[x].value * weight;
            }
        }
    }
    // Back to straight alpha and sRGB. The filter's negative lobes can
    // overshoot, hence the clamping.
    std::uint8_t* out = scaled.pixels.data();
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i, out += 4) {
        const Float4 sum = result[i].value;
        const float alpha = std::clamp(sum[3], 0.0f, 1.0f);
        out[3] = static_cast<std::uint8_t>(alpha * 255 + 0.5f);
        // Far below what rounds to alpha 1, and the division could overflow.
        if (sum[3] < 1e-6f) {
            out[0] = out[1] = out[2] = 0;
            continue;
        }
        const Float4 colour = sum * (1.0f / sum[3]);
        for (int c = 0; c < 3; ++c) {
            out[c] = tables.toSrgb(std::clamp(colour[c], 0.0f, 1.0f));
        }
    }
    scratch.trim();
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
    resample(image, scaled);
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
    const bool small = std::size_t(image.width) * image.height <= SmallPngPixels;
    const int filters = small ? SmallPngFilters : PngFilters;
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(image.width);
    header.height = static_cast<std::uint32_t>(image.height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1) ||
        spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, PngCompressionLevel) ||
        spng_set_option(context.get(), SPNG_FILTER_CHOICE, filters) ||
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
