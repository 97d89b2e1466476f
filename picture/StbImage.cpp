/*
 * Compiles stb_image for PNG, GIF and JPEG only, reading from memory with zero-filled allocations,
 * and wraps its loading and header queries. Pixels owns stb_image's buffers and frees them through
 * stbi_image_free.
 */
#include "picture/StbImage.h"

#include <cstdlib>
#include <cstring>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
// calloc zeroes each block, so pixels stb_image never writes come out as zero rather than leftover
// heap.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(pointer, size) std::realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
// stb_image casts what these macros return in its own way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace pictorel::stb {

void Free::operator()(std::uint8_t* pixels) const { stbi_image_free(pixels); }

Pixels loadRgba(std::span<const std::uint8_t> bytes, int& width, int& height, bool& outOfMemory)
{
    int channels = 0;
    Pixels pixels(stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                        &height, &channels, 4));
    // The failure reason is read only when loading failed, to tell running out of memory from a
    // broken file.
    outOfMemory = !pixels && std::strcmp(stbi_failure_reason(), "outofmem") == 0;
    return pixels;
}

bool info(std::span<const std::uint8_t> bytes, int& width, int& height)
{
    int channels = 0;
    return stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                                 &channels) != 0;
}

bool pngInfo(std::span<const std::uint8_t> bytes, int& width, int& height)
{
    // Reads the header through stb_image's internal context, as a PNG only.
    stbi__context context;
    stbi__start_mem(&context, bytes.data(), static_cast<int>(bytes.size()));
    int channels = 0;
    return stbi__png_info(&context, &width, &height, &channels) != 0;
}

bool is16Bit(std::span<const std::uint8_t> bytes)
{
    return stbi_is_16_bit_from_memory(bytes.data(), static_cast<int>(bytes.size())) != 0;
}

}  // namespace pictorel::stb
