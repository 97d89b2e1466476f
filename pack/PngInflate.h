// PNG image data inflated with libdeflate, which is several times faster than
// stb_image's own inflater, and handed back to stb_image stored (not
// compressed), so that stb_image still reads the chunks, checks the header
// and undoes the row filters.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pictorel {

// The PNG with its image data inflated: the same chunks up to the first
// IDAT, one IDAT holding the inflated rows in stored deflate blocks, then
// IEND. False for anything this does not take (interlaced, a broken chunk,
// image data that does not inflate to exactly the rows the header
// announces); the caller then reads the original bytes as they are.
bool inflatePng(std::span<const std::uint8_t> png, std::vector<std::uint8_t>& stored);

// The image data of the PNG inflated alone into `rows`; false as above.
bool inflatePngRows(std::span<const std::uint8_t> png, std::vector<std::uint8_t>& rows);

}  // namespace pictorel
