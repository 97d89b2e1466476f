// Chat-sized pictures: recognising a picture's format, decoding its first
// frame, scaling it to a chosen size and writing it as PNG.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pictorel {

enum class PictureFormat { Unknown, Png, Gif, Jpeg, WebP };

// The format the bytes announce by their first bytes; nothing is decoded.
PictureFormat detectPictureFormat(std::span<const std::uint8_t> bytes);

// 8-bit RGBA pixels with straight (not premultiplied) alpha, rows from the
// top, each exactly width * 4 bytes.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

enum class PictureFailure {
    None,
    // No PNG, GIF, JPEG or WebP signature.
    UnknownFormat,
    // A known signature, but the data is broken or uses something unsupported.
    Undecodable,
    // Over the pixel budget (maxDecodedSide, maxDecodedPixels); refused
    // before decoding.
    TooLarge,
    // A target size outside minPictureSize to maxPictureSize.
    InvalidSize,
    EncodingFailed,
    // The memory for decoding, scaling or writing the picture ran out.
    OutOfMemory,
};

// The German sentence for a failure, for the caller's message; empty for None.
std::string failureText(PictureFailure failure);

inline constexpr int minPictureSize = 16;
inline constexpr int maxPictureSize = 512;
// The pixel budget of one picture, checked against its header before any
// pixel is decoded: at most maxDecodedSide a side and maxDecodedPixels in
// all, where a picture of 16-bit samples counts twice. An emoji picture has
// 72 px a side.
inline constexpr int maxDecodedSide = 4096;
inline constexpr std::int64_t maxDecodedPixels = std::int64_t(4096) * 4096;

// What a picture's header announces, read without decoding any pixel: the
// size of what decoding gives (a GIF's screen, a WebP's canvas) and the
// bits of a sample.
struct PictureHeader {
    PictureFormat format = PictureFormat::Unknown;
    int width = 0;
    int height = 0;
    int bitDepth = 8;

    // The pixels the budget counts for decoding it.
    std::int64_t decodedPixels() const;
};

// None, UnknownFormat, Undecodable (no readable header) or TooLarge.
PictureFailure readPictureHeader(std::span<const std::uint8_t> bytes, PictureHeader& header);

// The first frame of the picture as RGBA, after its header passed the budget.
// On failure `image` is left empty.
PictureFailure decodePicture(std::span<const std::uint8_t> bytes, RgbaImage& image);

// `size` scaled so that its longer side is `longerSide`, keeping the aspect;
// the shorter side is rounded and at least 1.
PixelSize scaledSize(PixelSize size, int longerSide);

// How scaling weighs the source pixels. Every filter works in linear light
// on alpha-weighted (premultiplied) samples, so transparent pixels lend no
// colour to their neighbours.
enum class PictureFilter {
    // Area averaging: each target pixel is the mean of the source area it
    // covers; enlarging interpolates linearly between source pixels.
    Box,
    // Lanczos with three lobes: the sharpest, with a little ringing at hard edges.
    Lanczos3,
    // Mitchell-Netravali (B = C = 1/3) when shrinking, Catmull-Rom when enlarging.
    Mitchell,
};

// Area averaging: at chat sizes sharper than Mitchell and free of Lanczos3's
// ringing (bench_filters, docs/filters-at-32-px.png).
inline constexpr PictureFilter defaultPictureFilter = PictureFilter::Box;

// "box", "lanczos3", "mitchell".
const char* filterName(PictureFilter filter);
// False when `name` is none of filterName()'s.
bool parseFilterName(const std::string& name, PictureFilter& filter);

// The image scaled so that its longer side is `longerSide`; the image itself
// when it has that size already.
RgbaImage scalePicture(const RgbaImage& image, int longerSide,
                       PictureFilter filter = defaultPictureFilter);

// The image as an 8-bit RGBA PNG.
PictureFailure encodePng(const RgbaImage& image, std::vector<std::uint8_t>& png);

struct PictureOptions {
    // The longer side in pixels, minPictureSize to maxPictureSize; 0 keeps
    // every picture's size.
    int size = 0;
    // Turn pictures that are not PNG into PNG; implied by a size.
    bool png = false;
    PictureFilter filter = defaultPictureFilter;
};

struct ConvertedPicture {
    PictureFailure failure = PictureFailure::None;
    // The format of `bytes`: Png whenever the picture was converted, the
    // original format when the bytes are kept as they came.
    PictureFormat format = PictureFormat::Unknown;
    std::vector<std::uint8_t> bytes;

    bool ok() const { return failure == PictureFailure::None; }
};

// The bytes to write for one picture of the chart:
// - with a size, every picture is decoded, scaled to that size and written as
//   PNG, except a PNG whose longer side already has that size, which is kept
//   byte for byte once it decoded whole;
// - with `png` alone, a PNG is kept and any other picture is converted;
// - with neither, the bytes are kept as they are, whatever they hold.
// On failure `bytes` is empty. Never throws: running out of memory is the
// failure OutOfMemory.
ConvertedPicture convertPicture(std::span<const std::uint8_t> bytes, const PictureOptions& options);

// The picture converted to each of `sizes` as convertPicture() does with
// that size and the other options (`options.size` is not looked at),
// decoding it once. Either one result per size, in order, all of them ok, or
// a single result that holds the failure. Decoding waits while the pictures
// being decoded by other threads hold the shared pixel budget.
std::vector<ConvertedPicture> convertPicture(std::span<const std::uint8_t> bytes,
                                             std::span<const int> sizes,
                                             const PictureOptions& options);

}  // namespace pictorel
