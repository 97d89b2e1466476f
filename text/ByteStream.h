// The byte buffer that pictures are decoded into and written from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace pictorel {

// An in-memory byte buffer with a size and a current position.
class ByteStream {
public:
    // Size 0, position 0; the memory is kept for reuse.
    void clear();

    std::size_t size() const { return m_bytes.size(); }
    // Content up to the new size stays; a position beyond the new end moves to
    // it. Bytes beyond the old size are not set: the caller writes them (a
    // picture's room is filled by its decoding, never zeroed first).
    void setSize(std::size_t size);

    std::size_t position() const { return m_position; }
    // Clamped to the size.
    void setPosition(std::size_t position);

    // Writes a block at the position and advances, growing the stream as needed.
    void write(const void* data, std::size_t count);

    const std::uint8_t* data() const { return m_bytes.data(); }
    std::uint8_t* data() { return m_bytes.data(); }

private:
    // Makes new bytes without setting them.
    struct UnsetBytes : std::allocator<std::uint8_t> {
        template <class T>
        struct rebind {
            using other =
                std::conditional_t<std::is_same_v<T, std::uint8_t>, UnsetBytes, std::allocator<T>>;
        };
        template <class T>
        void construct(T* at) noexcept
        {
            ::new (static_cast<void*>(at)) T;
        }
        template <class T, class... Args>
        void construct(T* at, Args&&... args)
        {
            ::new (static_cast<void*>(at)) T(std::forward<Args>(args)...);
        }
    };

    std::vector<std::uint8_t, UnsetBytes> m_bytes;
    std::size_t m_position = 0;
};

}  // namespace pictorel
