#include "platform/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <emmintrin.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "text/Encoding.h"
#include "text/Utf16Scan.h"

namespace pictorel {

namespace {

class FileHandle {
public:
    explicit FileHandle(int fd) : descriptor(fd) {}
    ~FileHandle() { ::close(descriptor); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int descriptor;
};

// Asks for huge pages under a large buffer: first touching a chart's worth of
// small pages costs more than decoding into them.
void adviseHugePages(void* data, std::size_t bytes)
{
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::size_t lead = (hugePage - start % hugePage) % hugePage;
    if (bytes <= lead) {
        return;
    }
    const std::size_t length = (bytes - lead) & ~(hugePage - 1);
    if (length > 0) {
        ::madvise(static_cast<char*>(data) + lead, length, MADV_HUGEPAGE);
    }
}

// Feeds the whole file to the decoder, or as much of it as can still matter.
void readInto(const std::filesystem::path& file, std::size_t chunkSize, bool normalized,
              std::uint64_t sizeLimit, std::u16string& text)
{
    // Opened without waiting: a named pipe that nobody writes to would block the
    // open for ever. Reads block again, so a pipe with a writer is read whole,
    // and one without gives the empty document.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        throw fileOpenError(file, errno);
    }
    FileHandle handle(descriptor);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        throw fileOpenError(file, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        throw fileOpenError(file, EISDIR);
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw fileOpenError(file, errno);
    }
    const bool regular = S_ISREG(status.st_mode);
    const std::uint64_t expected = regular ? static_cast<std::uint64_t>(status.st_size) : 0;
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);

    DocumentDecoder decoder(normalized, std::min(expected, sizeLimit));
    // A small file needs no piece of full size.
    const std::uint64_t pieceSize = std::max<std::uint64_t>(
        1, regular ? std::min<std::uint64_t>(chunkSize, expected + 1) : chunkSize);
    std::vector<char> chunk(static_cast<std::size_t>(pieceSize));
    std::uint64_t total = 0;
    while (decoder.wantsMore()) {
        // One byte past the limit is enough to know the file is too large.
        const std::uint64_t room = sizeLimit - total;
        const std::size_t want =
            room < chunk.size() ? static_cast<std::size_t>(room) + 1 : chunk.size();
        const ssize_t got = ::read(descriptor, chunk.data(), want);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw fileReadError(file, errno);
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::uint64_t>(got);
        if (total > sizeLimit) {
            throw fileTooLargeError(file, sizeLimit);
        }
        decoder.feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    }
    text = decoder.finish();
}

}  // namespace

std::u16string readTextFile(const std::filesystem::path& file, std::uint64_t sizeLimit)
{
    std::u16string text;
    readInto(file, 1 << 20, false, sizeLimit, text);
    return text;
}

std::u16string readNormalizedTextFile(const std::filesystem::path& file, std::size_t chunkSize,
                                      std::uint64_t sizeLimit)
{
    std::u16string text;
    readInto(file, chunkSize, true, sizeLimit, text);
    return text;
}

DocumentDecoder::DocumentDecoder(bool normalized, std::uint64_t expectedBytes)
    : m_normalized(normalized), m_expectedBytes(expectedBytes)
{
}

bool DocumentDecoder::wantsMore() const
{
    return !m_invalid && !(m_afterNul && m_encoding != Encoding::Utf8);
}

void DocumentDecoder::feed(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t count = bytes.size();
    if (m_encoding == Encoding::Undecided) {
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
    if (m_normalized && m_expectedBytes > mark) {
        // At most one unit per byte (per two for UTF-16), plus the two closing spaces.
        const std::uint64_t bytes = m_expectedBytes - mark;
        const bool wide = m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE;
        m_text.reserve(static_cast<std::size_t>((wide ? bytes / 2 : bytes) + 2));
        adviseHugePages(m_text.data(), m_text.capacity() * sizeof(char16_t));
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
    } else if (!m_normalized) {
        m_staging[m_staged++] = unit;
    } else if (isWhitespaceUnit(unit)) {
        if (m_lastOrdinary) {
            m_staging[m_staged++] = u' ';
            m_lastOrdinary = false;
        }
    } else {
        m_staging[m_staged++] = unit;
        m_lastOrdinary = true;
    }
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
    if (m_utf8Due > 0) {
        if (byte < m_utf8Low || byte > m_utf8High) {
            m_invalid = true;
            return;
        }
        m_utf8CodePoint = (m_utf8CodePoint << 6) | (byte & 0x3F);
        m_utf8Low = 0x80;
        m_utf8High = 0xBF;
        if (--m_utf8Due == 0) {
            putCodePoint(m_utf8CodePoint);
        }
        return;
    }
    // The second byte's bounds exclude overlong forms, surrogates and code
    // points above U+10FFFF.
    if (byte < 0x80) {
        put(byte);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        m_utf8Due = 1, m_utf8CodePoint = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        m_utf8Due = 2, m_utf8CodePoint = byte & 0x0F;
        m_utf8Low = byte == 0xE0 ? 0xA0 : 0x80;
        m_utf8High = byte == 0xED ? 0x9F : 0xBF;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        m_utf8Due = 3, m_utf8CodePoint = byte & 0x07;
        m_utf8Low = byte == 0xF0 ? 0x90 : 0x80;
        m_utf8High = byte == 0xF4 ? 0x8F : 0xBF;
    } else {
        m_invalid = true;
    }
}

void DocumentDecoder::decodeSingleBytes(const std::uint8_t* bytes, std::size_t count)
{
    const bool utf8 = m_encoding == Encoding::Utf8;
    // Signed, so that bytes 80..FF count as below 21 too.
    const __m128i above = _mm_set1_epi8(0x21);
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    while (i < count && wantsMore()) {
        if (m_staged >= stagingSize) {
            flush();
        }
        if (!m_afterNul && m_utf8Due == 0) {
            // Long runs of plain bytes (Base64 above all), 64 at a time.
            while (i + 64 <= count && m_staged + 64 <= stagingSize) {
                const auto* in = reinterpret_cast<const __m128i*>(bytes + i);
                const __m128i b0 = _mm_loadu_si128(in);
                const __m128i b1 = _mm_loadu_si128(in + 1);
                const __m128i b2 = _mm_loadu_si128(in + 2);
                const __m128i b3 = _mm_loadu_si128(in + 3);
                const __m128i special = _mm_or_si128(
                    _mm_or_si128(_mm_cmplt_epi8(b0, above), _mm_cmplt_epi8(b1, above)),
                    _mm_or_si128(_mm_cmplt_epi8(b2, above), _mm_cmplt_epi8(b3, above)));
                if (_mm_movemask_epi8(special) != 0) {
                    break;
                }
                auto* out = reinterpret_cast<__m128i*>(m_staging + m_staged);
                _mm_storeu_si128(out, _mm_unpacklo_epi8(b0, zero));
                _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(b0, zero));
                _mm_storeu_si128(out + 2, _mm_unpacklo_epi8(b1, zero));
                _mm_storeu_si128(out + 3, _mm_unpackhi_epi8(b1, zero));
                _mm_storeu_si128(out + 4, _mm_unpacklo_epi8(b2, zero));
                _mm_storeu_si128(out + 5, _mm_unpackhi_epi8(b2, zero));
                _mm_storeu_si128(out + 6, _mm_unpacklo_epi8(b3, zero));
                _mm_storeu_si128(out + 7, _mm_unpackhi_epi8(b3, zero));
                m_staged += 64;
                m_lastOrdinary = true;
                i += 64;
            }
            if (i == count) {
                break;
            }
        }
        if (i + 16 <= count && m_utf8Due == 0) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            if (m_afterNul) {
                // Only checking the rest of a UTF-8 text; ASCII needs no look.
                if (_mm_movemask_epi8(block) == 0) {
                    i += 16;
                    continue;
                }
            } else {
                // Bytes 21..7F stand for themselves and are ordinary: widen
                // them all and keep those before the first other byte.
                const unsigned special =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(block, above)));
                const std::size_t plain =
                    special == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(special));
                auto* out = reinterpret_cast<__m128i*>(m_staging + m_staged);
                _mm_storeu_si128(out, _mm_unpacklo_epi8(block, zero));
                _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(block, zero));
                if (plain > 0) {
                    m_staged += plain;
                    m_lastOrdinary = true;
                    i += plain;
                    continue;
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
    if (m_hasOddByte && count > 0) {
        m_hasOddByte = false;
        put(unitAt(m_oddByte, bytes[0]));
        i = 1;
    }
    const __m128i space = _mm_set1_epi16(0x20);
    const __m128i zero = _mm_setzero_si128();
    while (i + 1 < count && wantsMore()) {
        if (m_staged >= stagingSize) {
            flush();
        }
        if (i + 16 <= count) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            if (bigEndian) {
                block = _mm_or_si128(_mm_slli_epi16(block, 8), _mm_srli_epi16(block, 8));
            }
            // Units above U+0020 are ordinary and neither whitespace nor U+0000.
            const unsigned special = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(block, space), zero)));
            const std::size_t plain =
                special == 0 ? 8 : static_cast<std::size_t>(__builtin_ctz(special)) / 2;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m_staging + m_staged), block);
            if (plain > 0) {
                m_staged += plain;
                m_lastOrdinary = true;
                i += 2 * plain;
                continue;
            }
        }
        put(unitAt(bytes[i], bytes[i + 1]));
        i += 2;
    }
    if (i + 1 == count && wantsMore()) {
        m_hasOddByte = true;
        m_oddByte = bytes[i];
    }
}

std::u16string DocumentDecoder::finish()
{
    if (m_encoding == Encoding::Undecided) {
        decide();
    }
    flush();
    if (m_utf8Due > 0) {
        m_invalid = true;  // a sequence cut off by the end of the file
    }
    if (m_invalid) {
        m_text.clear();
        m_lastOrdinary = false;
    }
    if (!m_normalized) {
        return withLineBreaks();
    }
    // The line break that ends the last line collapses with any whitespace
    // before it; then the tokenizer's closing space.
    if (m_lastOrdinary) {
        m_text += u' ';
    }
    m_text += u' ';
    return std::move(m_text);
}

std::u16string DocumentDecoder::withLineBreaks() const
{
    std::u16string lines;
    lines.reserve(m_text.size() + m_text.size() / 16 + 2);
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        const char16_t unit = m_text[i];
        if (unit == u'\r' || unit == u'\n') {
            if (unit == u'\r' && i + 1 < m_text.size() && m_text[i + 1] == u'\n') {
                ++i;
            }
            lines += u"\r\n";
        } else {
            lines += unit;
        }
    }
    if (!m_text.empty() && m_text.back() != u'\r' && m_text.back() != u'\n') {
        lines += u"\r\n";
    }
    return lines;
}

}  // namespace pictorel
