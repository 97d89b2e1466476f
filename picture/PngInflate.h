// PNG image data inflated with libdeflate, which is several times faster than
// stb_image's own inflater. The common case, 8-bit RGBA, is decoded here
// whole; any other PNG is handed back to stb_image with its image data
// stored (not compressed), so that stb_image reads it as it reads the
// original. Either way the pixels are exactly stb_image's (the picture fuzz
// target and bench_picture_stages compare them).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "picture/PictureConversion.h"

namespace pictorel {

// The pixels of an 8-bit RGBA PNG, not interlaced, with only ancillary
// chunks besides the header and image data. False for any other PNG and for
// broken image data; `image` is then untouched.
bool decodeRgbaPng(std::span<const std::uint8_t> png, RgbaImage& image);

// The PNG with its image data inflated: the same chunks up to the first
// IDAT, one IDAT holding the inflated rows in stored deflate blocks, then
// IEND. False for anything this does not take (interlaced, a broken chunk,
// image data that does not inflate to exactly the rows the header
// announces); the caller then reads the original bytes as they are.
bool inflatePng(std::span<const std::uint8_t> png, std::vector<std::uint8_t>& stored);

// A palette PNG with its palette (PLTE) filled up to 256 entries of opaque
// black: stb_image reads a picture's indices beyond its palette from memory
// it never set. False, with `padded` not to be used, for a PNG of another
// colour type or one whose transparency chunk is longer than its palette
// (which stb_image refuses anyway).
bool padPalette(std::span<const std::uint8_t> png, std::vector<std::uint8_t>& padded);

// The PNG without the empty IDAT chunks that stb_image would read past its
// checks: before the first IDAT with data it copies an empty one from a null
// buffer, which is undefined. Leaving them out changes nothing it reads.
// False, with `copy` not to be used, when there is none.
bool dropEmptyImageData(std::span<const std::uint8_t> png, std::vector<std::uint8_t>& copy);

}  // namespace pictorel
