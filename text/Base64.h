// The Base64 stream decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/ByteStream.h"

namespace pictorel {

// Decodes the Base64 text (RFC 4648 alphabet) from the source's position to
// its end into the destination, which is expected empty (bytes are written
// at its position, and it ends with the last one). Every byte outside the
// alphabet ('=' included) is skipped; a lone last symbol is dropped.
// Afterwards both positions stand at their stream's end.
void decodeBase64(ByteStream& source, ByteStream& destination);
// The same for the `count` bytes of Base64 text at `text`.
void decodeBase64(const std::uint8_t* text, std::size_t count, ByteStream& destination);
// The same, telling whether the text held nothing but symbols and '=': then
// it also passed as plain text, and nobody needs to look at it before.
bool decodeBase64Symbols(const std::uint8_t* text, std::size_t count, ByteStream& destination);
// Decodes the run of symbols and '=' that starts at `text` (at most `count`
// bytes) as decodeBase64 decodes it, stopping at the first other byte; gives
// the run's length.
std::size_t decodeBase64Run(const std::uint8_t* text, std::size_t count, ByteStream& destination);

}  // namespace pictorel
