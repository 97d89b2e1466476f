// The byte buffer that pictures are decoded into and written from.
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

    // Writes a block at the position and advances, growing the stream as needed.
    void write(const void* data, std::size_t count);

    const std::uint8_t* data() const { return m_bytes.data(); }
    std::uint8_t* data() { return m_bytes.data(); }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

}  // namespace pictorel
