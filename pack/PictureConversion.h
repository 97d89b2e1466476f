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

// "png", "gif", "jpg" or "webp"; empty for Unknown.
const char* fileExtension(PictureFormat format);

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
    // Wider or higher than MaxDecodedSide; refused before decoding.
    TooLarge,
    // A target size outside MinPictureSize to MaxPictureSize.
    InvalidSize,
    EncodingFailed,
};

// The German sentence for a failure, for the caller's message; empty for None.
std::string failureText(PictureFailure failure);

inline constexpr int MinPictureSize = 16;
inline constexpr int MaxPictureSize = 512;
inline constexpr int MaxDecodedSide = 8192;

// The first frame of the picture as RGBA. On failure `image` is left empty.
PictureFailure decodePicture(std::span<const std::uint8_t> bytes, RgbaImage& image);

// `size` scaled so that its longer side is `longerSide`, keeping the aspect;
// the shorter side is rounded and at least 1.
PixelSize scaledSize(PixelSize size, int longerSide);

// The image scaled so that its longer side is `longerSide`. Filters in linear
// light with alpha-weighted (premultiplied) samples, so transparent pixels
// lend no colour to their neighbours; Mitchell-Netravali when shrinking,
// Catmull-Rom when enlarging.
RgbaImage scalePicture(const RgbaImage& image, int longerSide);

// The image as an 8-bit RGBA PNG.
PictureFailure encodePng(const RgbaImage& image, std::vector<std::uint8_t>& png);

struct PictureOptions {
    // The longer side in pixels, MinPictureSize to MaxPictureSize; 0 keeps
    // every picture's size.
    int size = 0;
    // Turn pictures that are not PNG into PNG; implied by a size.
    bool png = false;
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
//   byte for byte;
// - with `png` alone, a PNG is kept and any other picture is converted;
// - with neither, the bytes are kept as they are, whatever they hold.
// On failure `bytes` is empty.
ConvertedPicture convertPicture(std::span<const std::uint8_t> bytes, const PictureOptions& options);

}  // namespace pictorel
