// Writing 8-bit RGBA PNGs: the rows filtered, compressed in one piece with
// libdeflate, in the three chunks a PNG needs.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <libdeflate.h>

#include "picture/PictureConversion.h"
#include "picture/PngBytes.h"

namespace pictorel {

namespace {

// libdeflate's level for the written PNGs, chosen by measuring the chat-sized
// pictures of a whole chart (bench_picture_stages): level 2 takes a quarter
// less time than level 6 for 1.4 % more bytes.
constexpr int compressionLevel = 2;
// Chat-sized pictures, mostly flat colour and transparency, come out as
// small without any filter as with one. Larger pictures take Paeth on every
// row: within about 1 % of the size that trying every filter per row gives.
constexpr std::size_t unfilteredPixels = std::size_t(64) * 64;

constexpr std::uint8_t filterNone = 0;
constexpr std::uint8_t filterPaeth = 4;

using Compressor = std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)>;

// Setting a compressor up costs more than compressing a small picture, so
// each thread keeps one.
libdeflate_compressor& threadCompressor()
{
    thread_local const Compressor compressor(libdeflate_alloc_compressor(compressionLevel),
                                             &libdeflate_free_compressor);
    if (!compressor) {
        throw std::bad_alloc();
    }
    return *compressor;
}

std::uint8_t paethPredictor(int left, int up, int upLeft)
{
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) {
        return static_cast<std::uint8_t>(left);
    }
    return static_cast<std::uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// Each row behind its filter type byte, as the PNG's image data holds it.
std::vector<std::uint8_t> filteredRows(const RgbaImage& image)
{
    const std::size_t stride = std::size_t(image.width) * 4;
    const bool paeth = std::size_t(image.width) * image.height > unfilteredPixels;
    std::vector<std::uint8_t> rows((stride + 1) * image.height);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = &image.pixels[y * stride];
        std::uint8_t* out = &rows[y * (stride + 1)];
        *out++ = paeth ? filterPaeth : filterNone;
        if (!paeth) {
            std::memcpy(out, row, stride);
            continue;
        }
        const std::uint8_t* above = y > 0 ? row - stride : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            const int left = i >= 4 ? row[i - 4] : 0;
            const int up = above ? above[i] : 0;
            const int upLeft = above && i >= 4 ? above[i - 4] : 0;
            out[i] = static_cast<std::uint8_t>(row[i] - paethPredictor(left, up, upLeft));
        }
    }
    return rows;
}

// Closes the chunk whose length field starts at `start`: its length and CRC.
void finishChunk(std::vector<std::uint8_t>& png, std::size_t start)
{
    const std::size_t length = png.size() - start - 8;
    for (int i = 0; i < 4; ++i) {
        png[start + i] = std::uint8_t(length >> (24 - 8 * i));
    }
    appendBigEndian(png, libdeflate_crc32(0, &png[start + 4], length + 4));
}

void beginChunk(std::vector<std::uint8_t>& png, const char* type)
{
    png.insert(png.end(), 4, 0);
    png.insert(png.end(), type, type + 4);
}

}  // namespace

PictureFailure encodePng(const RgbaImage& image, std::vector<std::uint8_t>& png)
{
    png.clear();
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != std::size_t(image.width) * image.height * 4) {
        return PictureFailure::EncodingFailed;
    }
    const std::vector<std::uint8_t> rows = filteredRows(image);
    libdeflate_compressor& compressor = threadCompressor();
    const std::size_t bound = libdeflate_zlib_compress_bound(&compressor, rows.size());
    png.reserve(8 + 25 + 12 + bound + 12);
    png.assign({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});

    std::size_t start = png.size();
    beginChunk(png, "IHDR");
    appendBigEndian(png, static_cast<std::uint32_t>(image.width));
    appendBigEndian(png, static_cast<std::uint32_t>(image.height));
    // 8 bits, RGBA, deflate, adaptive filtering, not interlaced.
    png.insert(png.end(), {8, 6, 0, 0, 0});
    finishChunk(png, start);

    start = png.size();
    beginChunk(png, "IDAT");
    const std::size_t data = png.size();
    png.resize(data + bound);
    const std::size_t length =
        libdeflate_zlib_compress(&compressor, rows.data(), rows.size(), &png[data], bound);
    if (length == 0 || length > 0x7FFFFFFF) {
        png.clear();
        return PictureFailure::EncodingFailed;
    }
    png.resize(data + length);
    finishChunk(png, start);

    start = png.size();
    beginChunk(png, "IEND");
    finishChunk(png, start);
    return PictureFailure::None;
}

}  // namespace pictorel
