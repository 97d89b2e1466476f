// Byte streams and the Base64 stream decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictorel {

// An in-memory byte buffer with a size and a current position.
class TByteStream {
public:
    // Size 0, position 0; the memory is kept for reuse.
    void Clear();

    std::size_t Size() const { return Bytes.size(); }
    // Content up to the new size stays; a position beyond the new end moves to it.
    void SetSize(std::size_t size);

    std::size_t Position() const { return Pos; }
    // Clamped to the size.
    void SetPosition(std::size_t position);

    // Reads one byte at the position and advances; false at the end.
    bool ReadByte(std::uint8_t& byte);
    // Writes a block at the position and advances, growing the stream as needed.
    void Write(const void* data, std::size_t count);

    const std::uint8_t* Data() const { return Bytes.data(); }
    std::uint8_t* Data() { return Bytes.data(); }

private:
    std::vector<std::uint8_t> Bytes;
    std::size_t Pos = 0;
};

// Decodes the Base64 text (RFC 4648 alphabet) from the source's position to
// its end into the destination, which is expected empty (bytes are written
// at its position, and it ends with the last one). Every byte outside the
// alphabet ('=' included) is skipped; a lone last symbol is dropped.
// Afterwards both positions stand at their stream's end.
void DecodeBase64Stream(TByteStream& source, TByteStream& destination);

}  // namespace pictorel
