/*
 * Turns a document's bytes into UTF-16 text as they arrive. feed buffers the first three bytes,
 * decide picks the encoding from any byte order mark and sizes the text, and decode sends each
 * later piece to a single-byte path or a UTF-16 path. Both paths stage units in a fixed array that
 * flush appends to the text, and put drops everything from the first U+0000 on. finish decides if
 * fewer than three bytes came, flushes, and empties the text after any UTF-8 error.
 */
#include "text/DocumentDecoder.h"

#include <algorithm>

#include "text/Encoding.h"
#include "text/Utf16Scan.h"

namespace pictorel {

bool hasByteOrderMark(std::string_view bytes)
{
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
           bytes.starts_with("\xEF\xBB\xBF");
}

DocumentDecoder::DocumentDecoder(std::uint64_t expectedBytes, LargeBufferAdvice adviseLargeBuffer)
    : m_expectedBytes(expectedBytes), m_adviseLargeBuffer(adviseLargeBuffer)
{
}

bool DocumentDecoder::wantsMore() const
{
    // Under UTF-8, bytes after a U+0000 are still read, because a later invalid sequence must
    // still empty the text.
    return !m_invalid && !(m_afterNul && m_encoding != Encoding::Utf8);
}

void DocumentDecoder::feed(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t count = bytes.size();
    if (m_encoding == Encoding::Undecided) {
        // A two-byte mark also waits for a third byte, which decide decodes after the mark. For
        // example FF FE 41 picks UTF-16 LE and keeps 41 as the odd byte, which then pairs with the
        // next piece's first byte.
        while (count > 0 && m_headSize < 3) {
            m_head[m_headSize++] = *data++;
            --count;
        }
        if (m_headSize < 3) {
            return;
        }
        decide();
    }
    decode(data, count);
}

void DocumentDecoder::decide()
{
    std::size_t mark = 0;
    if (m_headSize >= 2 && m_head[0] == 0xFF && m_head[1] == 0xFE) {
        m_encoding = Encoding::Utf16LE, mark = 2;
    } else if (m_headSize >= 2 && m_head[0] == 0xFE && m_head[1] == 0xFF) {
        m_encoding = Encoding::Utf16BE, mark = 2;
    } else if (m_headSize == 3 && m_head[0] == 0xEF && m_head[1] == 0xBB && m_head[2] == 0xBF) {
        m_encoding = Encoding::Utf8, mark = 3;
    } else {
        m_encoding = Encoding::Ansi;
    }
    if (m_expectedBytes > mark) {
        // At most one unit per byte (per two for UTF-16).
        const std::uint64_t bytes = m_expectedBytes - mark;
        const bool wide = m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE;
        m_text.reserve(static_cast<std::size_t>(wide ? bytes / 2 : bytes));
        if (m_adviseLargeBuffer != nullptr) {
            // The advice covers the whole capacity in bytes, which reserve may round up.
            m_adviseLargeBuffer(m_text.data(), m_text.capacity() * sizeof(char16_t));
        }
    }
    decode(m_head + mark, m_headSize - mark);
}

void DocumentDecoder::decode(const std::uint8_t* bytes, std::size_t count)
{
    if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE) {
        decodeUtf16(bytes, count);
    } else {
        decodeSingleBytes(bytes, count);
    }
}

void DocumentDecoder::flush()
{
    m_text.append(m_staging, m_staged);
    m_staged = 0;
}

void DocumentDecoder::put(char16_t unit)
{
    if (m_afterNul) {
        return;
    }
    if (unit == 0) {
        m_afterNul = true;
        return;
    }
    m_staging[m_staged++] = unit;
}

void DocumentDecoder::putCodePoint(char32_t codePoint)
{
    if (codePoint < 0x10000) {
        put(static_cast<char16_t>(codePoint));
    } else {
        put(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
        put(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
    }
}

void DocumentDecoder::decodeUtf8Byte(std::uint8_t byte)
{
    switch (m_utf8.feed(byte)) {
        case Utf8Decoder::Step::Done:
            putCodePoint(m_utf8.codePoint());
            break;
        case Utf8Decoder::Step::More:
            break;
        case Utf8Decoder::Step::Invalid:
            m_invalid = true;
            break;
    }
}

void DocumentDecoder::decodeSingleBytes(const std::uint8_t* bytes, std::size_t count)
{
    const bool utf8 = m_encoding == Encoding::Utf8;
    std::size_t i = 0;
    while (i < count && wantsMore()) {
        // Flushing only at the limit lets one more code point add up to two units, and the slack
        // holds them.
        if (m_staged >= stagingSize) {
            flush();
        }
        // The fast paths run only between UTF-8 sequences, so a pending sequence gets its
        // continuation bytes one at a time.
        if (!m_utf8.inSequence()) {
            if (!m_afterNul) {
                // Printable ASCII stands for itself in every single-byte decoding.
                const std::size_t room = std::min(count - i, stagingSize - m_staged);
                const std::size_t plain =
                    widenPrintableAscii(bytes + i, room, m_staging + m_staged);
                m_staged += plain;
                i += plain;
                // The whole chunk was printable. Otherwise byte i stopped the copy and takes the
                // path below.
                if (plain == room) {
                    continue;
                }
            } else {
                // Only checking the rest of a UTF-8 text; ASCII needs no look.
                i += countAsciiBytes(bytes + i, count - i);
                if (i == count) {
                    break;
                }
            }
        }
        const std::uint8_t byte = bytes[i++];
        if (utf8) {
            decodeUtf8Byte(byte);
        } else {
            put(byte < 0x80 ? char16_t(byte) : windows1252ToUnit(byte));
        }
    }
}

void DocumentDecoder::decodeUtf16(const std::uint8_t* bytes, std::size_t count)
{
    const bool bigEndian = m_encoding == Encoding::Utf16BE;
    const auto unitAt = [bigEndian](std::uint8_t first, std::uint8_t second) {
        return bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    };
    std::size_t i = 0;
    // A byte left over from the last piece is the first half of this piece's first unit.
    if (m_hasOddByte && count > 0) {
        m_hasOddByte = false;
        put(unitAt(m_oddByte, bytes[0]));
        i = 1;
    }
    while (i + 1 < count && wantsMore()) {
        if (m_staged >= stagingSize) {
            flush();
        }
        // Units above U+0020 are neither whitespace nor U+0000.
        const std::size_t room = std::min((count - i) / 2, stagingSize - m_staged);
        const std::size_t plain =
            copyUtf16AboveSpace(bytes + i, room, bigEndian, m_staging + m_staged);
        m_staged += plain;
        i += 2 * plain;
        if (plain == room) {
            continue;
        }
        put(unitAt(bytes[i], bytes[i + 1]));
        i += 2;
    }
    // A trailing single byte waits for the next piece. finish never reads it, so at the end it is
    // dropped.
    if (i + 1 == count && wantsMore()) {
        m_hasOddByte = true;
        m_oddByte = bytes[i];
    }
}

std::u16string DocumentDecoder::finish()
{
    // Fewer than three bytes arrived, so decide reads a mark from whatever there is.
    if (m_encoding == Encoding::Undecided) {
        decide();
    }
    flush();
    if (m_utf8.inSequence()) {
        m_invalid = true;  // a sequence cut off by the end of the file
    }
    // An invalid UTF-8 sequence empties the whole text, not only what follows it.
    if (m_invalid) {
        m_text.clear();
    }
    return std::move(m_text);
}

}  // namespace pictorel
