// stb_image's reading of PNG, GIF and JPEG, compiled into the program with
// memory that starts zeroed: on some broken JPEGs stb_image returns success
// with pixels it never wrote, which would otherwise carry whatever the heap
// held into the written pictures, differently from run to run.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace pictorel::stb {

struct Free {
    void operator()(std::uint8_t* pixels) const;
};
using Pixels = std::unique_ptr<std::uint8_t, Free>;

// RGBA pixels of the first frame; empty on failure, with outOfMemory set
// when that was the reason.
Pixels loadRgba(std::span<const std::uint8_t> bytes, int& width, int& height, bool& outOfMemory);

// The size from the header (a GIF's screen); false when it is not readable.
bool info(std::span<const std::uint8_t> bytes, int& width, int& height);

// The same for bytes that start with the PNG signature, read as a PNG alone:
// info() first tries them as a JPEG, setting a zeroed decoder up for nothing.
bool pngInfo(std::span<const std::uint8_t> bytes, int& width, int& height);

bool is16Bit(std::span<const std::uint8_t> bytes);

}  // namespace pictorel::stb
