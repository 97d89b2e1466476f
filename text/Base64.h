// Byte streams and the Base64 stream decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictorel {

// An in-memory byte buffer with a size and a current position.
class ByteStream {
public:
    // Size 0, position 0; the memory is kept for reuse.
    void clear();

    std::size_t size() const { return m_bytes.size(); }
    // Content up to the new size stays; a position beyond the new end moves to it.
    void setSize(std::size_t size);

    std::size_t position() const { return m_position; }
    // Clamped to the size.
    void setPosition(std::size_t position);

    // Reads one byte at the position and advances; false at the end.
    bool readByte(std::uint8_t& byte);
    // Writes a block at the position and advances, growing the stream as needed.
    void write(const void* data, std::size_t count);

    const std::uint8_t* data() const { return m_bytes.data(); }
    std::uint8_t* data() { return m_bytes.data(); }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

// Decodes the Base64 text (RFC 4648 alphabet) from the source's position to
// its end into the destination, which is expected empty (bytes are written
// at its position, and it ends with the last one). Every byte outside the
// alphabet ('=' included) is skipped; a lone last symbol is dropped.
// Afterwards both positions stand at their stream's end.
void decodeBase64(ByteStream& source, ByteStream& destination);
// The same for the `count` bytes of Base64 text at `text`.
void decodeBase64(const std::uint8_t* text, std::size_t count, ByteStream& destination);

}  // namespace pictorel
