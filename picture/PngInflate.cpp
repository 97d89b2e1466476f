#include "picture/PngInflate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include <libdeflate.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "picture/PngBytes.h"

namespace pictorel {

namespace {

constexpr std::size_t signatureLength = 8;
constexpr std::size_t storedBlockLength = 65535;
constexpr std::uint32_t maxSide = 1 << 24;
// The inflated rows of a chat-sized picture are kept from picture to picture.
constexpr std::size_t keptRowsCapacity = std::size_t(1) << 20;

libdeflate_decompressor& threadDecompressor()
{
    thread_local const std::unique_ptr<libdeflate_decompressor,
                                       decltype(&libdeflate_free_decompressor)>
        decompressor(libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!decompressor) {
        throw std::bad_alloc();
    }
    return *decompressor;
}

// The bytes of one row with its filter byte, from the header's fields; 0
// for what this does not take.
std::size_t rowBytes(std::uint32_t width, std::uint8_t depth, std::uint8_t colour)
{
    int samples = 0;
    switch (colour) {
        case 0:
        case 3:
            samples = 1;
            break;
        case 2:
            samples = 3;
            break;
        case 4:
            samples = 2;
            break;
        case 6:
            samples = 4;
            break;
        default:
            return 0;
    }
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) {
        return 0;
    }
    return 1 + (std::size_t(width) * samples * depth + 7) / 8;
}

struct ImageData {
    // The chunks from the signature to the first IDAT.
    std::size_t headEnd = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t rowsSize = 0;
    // 8-bit RGBA with nothing before the image data that stb_image would
    // read: only ancillary chunks, no transparency chunk (which stb_image
    // refuses beside alpha).
    bool plainRgba = false;
    std::vector<std::uint8_t> compressed;
};

// Walks the chunks: length, type, data, checksum each. The image data is
// every IDAT chunk's data, joined.
bool findImageData(std::span<const std::uint8_t> png, ImageData& data)
{
    std::size_t at = signatureLength;
    bool ended = false;
    while (!ended) {
        if (png.size() - at < 12) {
            return false;
        }
        const std::uint32_t length = bigEndian(&png[at]);
        const std::string_view type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        if (length > png.size() - at - 12) {
            return false;
        }
        const std::uint8_t* body = &png[at + 8];
        if (at == signatureLength) {
            // IHDR: width, height, depth, colour type, compression, filter, interlace.
            if (type != "IHDR" || length != 13 || body[12] != 0) {
                return false;
            }
            data.width = bigEndian(body);
            data.height = bigEndian(body + 4);
            // stb_image's own limit; any picture over the budget is refused before.
            if (data.width > maxSide || data.height > maxSide || body[10] != 0 || body[11] != 0) {
                return false;
            }
            data.rowsSize = rowBytes(data.width, body[8], body[9]) * data.height;
            data.plainRgba = body[8] == 8 && body[9] == 6;
            if (data.rowsSize == 0) {
                return false;
            }
        } else if (type == "IDAT") {
            if (data.headEnd == 0) {
                data.headEnd = at;
            }
            data.compressed.insert(data.compressed.end(), body, body + length);
        } else if (data.headEnd != 0 && type != "IEND") {
            // stb_image reads only what comes before the image data; later
            // chunks would be lost.
            return false;
        } else if (type != "IEND") {
            const bool ancillary = (body[-4] & 0x20) != 0;
            data.plainRgba = data.plainRgba && ancillary && type != "tRNS";
        }
        ended = type == "IEND";
        at += 12 + std::size_t(length);
    }
    return data.headEnd != 0;
}

bool inflateRows(const ImageData& data, std::uint8_t* rows)
{
    return libdeflate_zlib_decompress(&threadDecompressor(), data.compressed.data(),
                                      data.compressed.size(), rows, data.rowsSize,
                                      nullptr) == LIBDEFLATE_SUCCESS;
}

// One pixel's four samples in the low half, widened so that sums and
// differences fit.
using Samples = std::int16_t __attribute__((vector_size(16)));

#ifdef __SSE2__
// The pixel moves in and out as one word, widened and narrowed in the
// vector register: the compiler would take it apart sample by sample.
Samples load(const std::uint8_t* bytes)
{
    std::int32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return Samples(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), _mm_setzero_si128()));
}

// Every sample must be 0 to 255.
void store(std::uint8_t* bytes, Samples value)
{
    const std::int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(__m128i(value), __m128i(value)));
    std::memcpy(bytes, &word, sizeof word);
}

Samples absolute(Samples value) { return Samples(_mm_max_epi16(__m128i(value), __m128i(-value))); }

Samples minimum(Samples a, Samples b) { return Samples(_mm_min_epi16(__m128i(a), __m128i(b))); }
#else
Samples load(const std::uint8_t* bytes) { return Samples{bytes[0], bytes[1], bytes[2], bytes[3]}; }

void store(std::uint8_t* bytes, Samples value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value[i]);
    }
}

Samples absolute(Samples value) { return value < 0 ? -value : value; }

Samples minimum(Samples a, Samples b) { return a < b ? a : b; }
#endif

// The Paeth predictor for four samples at once: of left, up and upper left
// the one nearest to left + up - upper left, in that order on a tie.
Samples paeth(Samples left, Samples up, Samples upLeft)
{
    const Samples toUpLeftFromUp = up - upLeft;
    const Samples toUpLeftFromLeft = left - upLeft;
    const Samples toLeft = absolute(toUpLeftFromUp);
    const Samples toUp = absolute(toUpLeftFromLeft);
    const Samples toUpLeft = absolute(toUpLeftFromUp + toUpLeftFromLeft);
    const Samples nearerOfUp = minimum(toUp, toUpLeft);
    return toLeft <= nearerOfUp ? left : (toUp == nearerOfUp ? up : upLeft);
}

// Undoes the row filters of 8-bit RGBA rows into `pixels`; false for an
// unknown filter type. One loop per filter type: the bytes of a row depend
// on those before them, so only the type's choice can leave the loop.
bool unfilterRgba(const std::uint8_t* rows, std::uint32_t width, std::uint32_t height,
                  std::uint8_t* pixels)
{
    const std::size_t stride = std::size_t(width) * 4;
    // The row above the first is all zero.
    thread_local std::vector<std::uint8_t> zeros;
    zeros.assign(stride, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = rows + y * (stride + 1);
        const std::uint8_t filter = *in++;
        std::uint8_t* out = pixels + y * stride;
        const std::uint8_t* up = y > 0 ? out - stride : zeros.data();
        switch (filter) {
            case 0:
                std::memcpy(out, in, stride);
                break;
            case 1: {
                Samples left{};
                for (std::size_t i = 0; i < stride; i += 4) {
                    left = (load(in + i) + left) & 0xFF;
                    store(out + i, left);
                }
                break;
            }
            case 2:
                for (std::size_t i = 0; i < stride; i += 4) {
                    store(out + i, (load(in + i) + load(up + i)) & 0xFF);
                }
                break;
            case 3: {
                Samples left{};
                for (std::size_t i = 0; i < stride; i += 4) {
                    left = (load(in + i) + ((left + load(up + i)) >> 1)) & 0xFF;
                    store(out + i, left);
                }
                break;
            }
            case 4: {
                Samples left{};
                Samples upLeft{};
                for (std::size_t i = 0; i < stride; i += 4) {
                    const Samples above = load(up + i);
                    left = (load(in + i) + paeth(left, above, upLeft)) & 0xFF;
                    upLeft = above;
                    store(out + i, left);
                }
                break;
            }
            default:
                return false;
        }
    }
    if (zeros.capacity() > keptRowsCapacity) {
        zeros = {};
    }
    return true;
}

// Hands `visit(at, length, type)` every whole chunk before IEND, in order,
// for as long as it returns true. Where the walk stopped, or npos when
// `visit` ended it.
template <typename Visit>
std::size_t forEachChunk(std::span<const std::uint8_t> png, Visit visit)
{
    std::size_t at = signatureLength;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = bigEndian(&png[at]);
        const std::string_view type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        if (length > png.size() - at - 12 || type == "IEND") {
            break;
        }
        if (!visit(at, length, type)) {
            return std::string_view::npos;
        }
        at += 12 + std::size_t(length);
    }
    return at;
}

}  // namespace

bool padPalette(std::span<const std::uint8_t> png, std::vector<std::uint8_t>& padded)
{
    constexpr std::size_t fullPalette = std::size_t(256) * 3;
    // The colour type in the header, which must come first.
    if (png.size() < 33 || png[25] != 3) {
        return false;
    }
    padded.assign(png.begin(), png.begin() + signatureLength);
    std::size_t entries = 0;
    const std::size_t end =
        forEachChunk(png, [&](std::size_t at, std::uint32_t length, std::string_view type) {
            if (type == "PLTE" && length % 3 == 0 && length < fullPalette) {
                entries = length / 3;
                const std::size_t chunk = padded.size();
                appendBigEndian(padded, fullPalette);
                padded.insert(padded.end(), &png[at + 4], &png[at + 8 + length]);
                padded.resize(chunk + 8 + fullPalette, 0);
                appendBigEndian(padded, libdeflate_crc32(0, &padded[chunk + 4], 4 + fullPalette));
            } else if (type == "tRNS" && length > entries) {
                // Refused as broken either way; as it came, stb_image says so.
                return false;
            } else {
                padded.insert(padded.end(), &png[at], &png[at + 12 + length]);
            }
            return true;
        });
    if (end == std::string_view::npos) {
        return false;
    }
    padded.insert(padded.end(), png.begin() + std::ptrdiff_t(end), png.end());
    return true;
}

bool dropEmptyImageData(std::span<const std::uint8_t> png, std::vector<std::uint8_t>& copy)
{
    // Where stb_image refuses an IDAT before it reads one (before the
    // header, or before the palette a palette PNG needs), the chunk stays.
    bool header = false;
    bool palette = false;
    bool needsPalette = false;
    bool dropped = false;
    std::size_t kept = 0;
    forEachChunk(png, [&](std::size_t at, std::uint32_t length, std::string_view type) {
        if (type == "IHDR" && length == 13) {
            header = true;
            needsPalette = png[at + 17] == 3;
        }
        palette = palette || type == "PLTE";
        if (type == "IDAT" && length == 0 && header && (palette || !needsPalette)) {
            if (!dropped) {
                copy.assign(png.begin(), png.begin() + std::ptrdiff_t(at));
                dropped = true;
            } else {
                copy.insert(copy.end(), &png[kept], &png[at]);
            }
            kept = at + 12;
        }
        return true;
    });
    if (dropped) {
        copy.insert(copy.end(), png.begin() + std::ptrdiff_t(kept), png.end());
    }
    return dropped;
}

bool decodeRgbaPng(std::span<const std::uint8_t> png, RgbaImage& image)
{
    ImageData data;
    if (!findImageData(png, data) || !data.plainRgba || data.width == 0 || data.height == 0) {
        return false;
    }
    thread_local std::vector<std::uint8_t> rows;
    rows.resize(data.rowsSize);
    std::vector<std::uint8_t> pixels(std::size_t(data.width) * data.height * 4);
    const bool decoded = inflateRows(data, rows.data()) &&
                         unfilterRgba(rows.data(), data.width, data.height, pixels.data());
    if (rows.capacity() > keptRowsCapacity) {
        rows = {};
    }
    if (!decoded) {
        return false;
    }
    image.width = static_cast<int>(data.width);
    image.height = static_cast<int>(data.height);
    image.pixels = std::move(pixels);
    return true;
}

bool inflatePng(std::span<const std::uint8_t> png, std::vector<std::uint8_t>& stored)
{
    ImageData data;
    if (!findImageData(png, data)) {
        return false;
    }
    const std::size_t blocks = (data.rowsSize + storedBlockLength - 1) / storedBlockLength;
    // Zlib header, the blocks, each behind 5 bytes, and the Adler-32.
    const std::size_t streamSize = 2 + data.rowsSize + 5 * blocks + 4;
    if (streamSize > 0x7FFFFFFF) {
        return false;
    }
    stored.assign(png.begin(), png.begin() + std::ptrdiff_t(data.headEnd));
    const std::size_t chunk = stored.size();
    appendBigEndian(stored, std::uint32_t(streamSize));
    stored.insert(stored.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
    // The rows go to the end first, and each block's header then in front of its part.
    const std::size_t rowsAt = chunk + 10 + 5 * blocks;
    stored.resize(rowsAt + data.rowsSize);
    if (!inflateRows(data, &stored[rowsAt])) {
        return false;
    }
    const std::uint32_t adler = libdeflate_adler32(1, &stored[rowsAt], data.rowsSize);
    std::size_t out = chunk + 10;
    for (std::size_t i = 0; i < blocks; ++i) {
        const std::size_t length =
            std::min(storedBlockLength, data.rowsSize - i * storedBlockLength);
        const std::uint8_t* from = &stored[rowsAt + i * storedBlockLength];
        const std::uint8_t header[5] = {std::uint8_t(i + 1 == blocks), std::uint8_t(length),
                                        std::uint8_t(length >> 8), std::uint8_t(~length),
                                        std::uint8_t(~length >> 8)};
        std::memmove(&stored[out + 5], from, length);
        std::memcpy(&stored[out], header, 5);
        out += 5 + length;
    }
    appendBigEndian(stored, adler);
    appendBigEndian(stored, libdeflate_crc32(0, &stored[chunk + 4], 4 + streamSize));
    stored.insert(stored.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
    return true;
}

}  // namespace pictorel
