/*
 * Keeps bytes in a vector whose position every setter clamps to the size, so a write lands at the
 * position and grows the vector only past its end.
 */
#include "text/ByteStream.h"

#include <algorithm>
#include <cstring>

namespace pictorel {

void ByteStream::clear()
{
    m_bytes.clear();
    m_position = 0;
}

void ByteStream::setSize(std::size_t size)
{
    m_bytes.resize(size);
    m_position = std::min(m_position, size);
}

void ByteStream::setPosition(std::size_t position)
{
    m_position = std::min(position, m_bytes.size());
}

void ByteStream::write(const void* data, std::size_t count)
{
    if (count == 0) {
        return;
    }
    // The position never exceeds the size, so this subtraction cannot wrap.
    if (m_bytes.size() - m_position < count) {
        m_bytes.resize(m_position + count);
    }
    std::memcpy(m_bytes.data() + m_position, data, count);
    m_position += count;
}

}  // namespace pictorel
