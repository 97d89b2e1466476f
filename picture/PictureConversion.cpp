// What to write for a picture: kept as it came, or decoded once and written
// as PNG at each asked size.
#include "picture/PictureConversion.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "picture/PixelBudget.h"

namespace pictorel {

namespace {

// The length check comes before memcmp, so input shorter than offset plus length gives false
// instead of reading past the end.
bool startsWith(std::span<const std::uint8_t> bytes, std::size_t offset, const char* magic,
                std::size_t length)
{
    return bytes.size() >= offset + length &&
           std::memcmp(bytes.data() + offset, magic, length) == 0;
}

// The bytes are copied unchanged and tagged with the format they announced, which may be Unknown
// when neither png nor a size was asked for.
ConvertedPicture keep(std::span<const std::uint8_t> bytes, PictureFormat format)
{
    ConvertedPicture result;
    result.format = format;
    result.bytes.assign(bytes.begin(), bytes.end());
    return result;
}

ConvertedPicture failed(PictureFailure failure)
{
    ConvertedPicture result;
    result.failure = failure;
    return result;
}

// Zero means keeping the picture's size; otherwise 16 to 512 pass, so 8 or 600 fail.
bool validSize(int size) { return size == 0 || (size >= minPictureSize && size <= maxPictureSize); }

// Whether the bytes go out as they came at `size` without being decoded.
bool keptUnread(int size, bool png, PictureFormat format)
{
    // With size 0 and png off, every format is kept, Unknown included; with png on, only a PNG is
    // kept and a GIF must be decoded.
    return size == 0 && (!png || format == PictureFormat::Png);
}

ConvertedPicture converted(std::span<const std::uint8_t> bytes, PictureFormat format,
                           const RgbaImage& image, int size, const PictureOptions& options)
{
    // A 72 × 40 PNG asked at size 72 is kept as it came, while a 72 × 40 GIF at size 72 is written
    // anew as PNG.
    if (keptUnread(size, options.png, format) ||
        (format == PictureFormat::Png && std::max(image.width, image.height) == size)) {
        return keep(bytes, format);
    }
    ConvertedPicture result;
    // Size 0 only gets here for a picture that is not PNG with png on, so it is encoded whole,
    // unscaled.
    result.failure =
        encodePng(size == 0 ? image : scalePicture(image, size, options.filter), result.bytes);
    // When encoding fails, the format is reset to Unknown.
    result.format = result.ok() ? PictureFormat::Png : PictureFormat::Unknown;
    return result;
}

std::vector<ConvertedPicture> convertEach(std::span<const std::uint8_t> bytes,
                                          std::span<const int> sizes, const PictureOptions& options)
{
    std::vector<ConvertedPicture> results;
    // One bad size fails the whole call, with a single InvalidSize result.
    if (!std::all_of(sizes.begin(), sizes.end(), validSize)) {
        results.push_back(failed(PictureFailure::InvalidSize));
        return results;
    }
    const PictureFormat format = detectPictureFormat(bytes);
    // When every size keeps the bytes, no header is read and no budget is taken, so even
    // unrecognised data passes through.
    if (std::all_of(sizes.begin(), sizes.end(),
                    [&](int size) { return keptUnread(size, options.png, format); })) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            results.push_back(keep(bytes, format));
        }
        return results;
    }
    PictureHeader header;
    // The header is checked first, so a picture over the budget is refused as TooLarge before any
    // pixel is decoded.
    PictureFailure failure = readPictureHeader(bytes, header);
    if (failure != PictureFailure::None) {
        results.push_back(failed(failure));
        return results;
    }
    // A PNG that already has a size is kept only once all of it decoded.
    const PixelReservation reservation(sharedPixelBudget(), header.decodedPixels());
    // The reservation lives until this function returns, so it spans the scaling and encoding of
    // every size too.
    RgbaImage image;
    failure = decodePicture(bytes, image);
    if (failure != PictureFailure::None) {
        results.push_back(failed(failure));
        return results;
    }
    // The first failed size drops the results made so far and returns only its own failure.
    for (const int size : sizes) {
        results.push_back(converted(bytes, format, image, size, options));
        if (!results.back().ok()) {
            return {std::move(results.back())};
        }
    }
    return results;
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
    // WebP needs "RIFF" at byte 0 and "WEBP" at byte 8, so at least 12 bytes.
    if (startsWith(bytes, 0, "RIFF", 4) && startsWith(bytes, 8, "WEBP", 4)) {
        return PictureFormat::WebP;
    }
    return PictureFormat::Unknown;
}

std::string failureText(PictureFailure failure)
{
    switch (failure) {
        case PictureFailure::None:
            // None leaves the switch and yields the empty string.
            break;
        case PictureFailure::UnknownFormat:
            return "Die Bilddaten haben kein bekanntes Format (PNG, GIF, JPEG oder WebP).";
        case PictureFailure::Undecodable:
            return "Die Bilddaten sind beschädigt oder nicht lesbar.";
        case PictureFailure::TooLarge:
            // The limits come from the constants, so the sentence follows any change to them.
            return "Das Bild ist größer als " + std::to_string(maxDecodedSide) + " × " +
                   std::to_string(maxDecodedSide) + " Pixel (bei 16 Bit je Farbwert halb so groß).";
        case PictureFailure::InvalidSize:
            return "Die Bildgröße muss zwischen " + std::to_string(minPictureSize) + " und " +
                   std::to_string(maxPictureSize) + " Pixel liegen.";
        case PictureFailure::EncodingFailed:
            return "Das Bild konnte nicht als PNG geschrieben werden.";
        case PictureFailure::OutOfMemory:
            return "Für das Bild reicht der Arbeitsspeicher nicht.";
    }
    return {};
}

std::vector<ConvertedPicture> convertPicture(std::span<const std::uint8_t> bytes,
                                             std::span<const int> sizes,
                                             const PictureOptions& options)
{
    // Room for the one failure is made first, so that reporting it needs no memory.
    std::vector<ConvertedPicture> results(1);
    try {
        return convertEach(bytes, sizes, options);
    } catch (const std::bad_alloc&) {
        // A failed result holds an empty byte vector, so filling the slot made before the try
        // needs no new memory.
        results.front() = failed(PictureFailure::OutOfMemory);
        return results;
    }
}

ConvertedPicture convertPicture(std::span<const std::uint8_t> bytes, const PictureOptions& options)
{
    // The option's size is wrapped as a span of one size, so the result holds exactly one entry,
    // either the picture or its failure.
    std::vector<ConvertedPicture> results = convertPicture(bytes, {&options.size, 1}, options);
    return std::move(results.front());
}

}  // namespace pictorel
