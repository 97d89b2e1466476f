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

#include "platform/Encoding.h"
#include "platform/Errors.h"
#include "text/UnitSearch.h"

namespace pictorel {

namespace {

class TFileHandle {
public:
    explicit TFileHandle(int descriptor) : Descriptor(descriptor) {}
    ~TFileHandle() { ::close(Descriptor); }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Descriptor;
};

// Asks for huge pages under a large buffer: first touching a chart's worth of
// small pages costs more than decoding into them.
void AdviseHugePages(void* data, std::size_t bytes)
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
void ReadInto(const std::filesystem::path& file, std::size_t chunkSize, bool normalized,
              std::u16string& text)
{
    // Opened without waiting: a named pipe that nobody writes to would block the
    // open for ever. Reads block again, so a pipe with a writer is read whole,
    // and one without gives the empty document.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        throw FileOpenError(file, errno);
    }
    TFileHandle handle(descriptor);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        throw FileOpenError(file, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        throw FileOpenError(file, EISDIR);
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw FileOpenError(file, errno);
    }
    const bool regular = S_ISREG(status.st_mode);
    const std::uint64_t expected = regular ? static_cast<std::uint64_t>(status.st_size) : 0;
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);

    TDocumentDecoder decoder(normalized, expected);
    // A small file needs no piece of full size.
    const std::uint64_t pieceSize = std::max<std::uint64_t>(
        1, regular ? std::min<std::uint64_t>(chunkSize, expected + 1) : chunkSize);
    std::vector<char> chunk(static_cast<std::size_t>(pieceSize));
    while (decoder.WantsMore()) {
        const ssize_t got = ::read(descriptor, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileReadError(file, errno);
        }
        if (got == 0) {
            break;
        }
        decoder.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    }
    text = decoder.Finish();
}

}  // namespace

std::u16string ReadTextFile(const std::filesystem::path& file)
{
    std::u16string text;
    ReadInto(file, 1 << 20, false, text);
    return text;
}

std::u16string ReadNormalizedTextFile(const std::filesystem::path& file, std::size_t chunkSize)
{
    std::u16string text;
    ReadInto(file, chunkSize, true, text);
    return text;
}

TDocumentDecoder::TDocumentDecoder(bool normalized, std::uint64_t expectedBytes)
    : Normalized(normalized), ExpectedBytes(expectedBytes)
{
}

bool TDocumentDecoder::WantsMore() const
{
    return !Invalid && !(AfterNul && Encoding != TEncoding::Utf8);
}

void TDocumentDecoder::Feed(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t count = bytes.size();
    if (Encoding == TEncoding::Undecided) {
        while (count > 0 && HeadSize < 3) {
            Head[HeadSize++] = *data++;
            --count;
        }
        if (HeadSize < 3) {
            return;
        }
        Decide();
    }
    Decode(data, count);
}

void TDocumentDecoder::Decide()
{
    std::size_t mark = 0;
    if (HeadSize >= 2 && Head[0] == 0xFF && Head[1] == 0xFE) {
        Encoding = TEncoding::Utf16LE, mark = 2;
    } else if (HeadSize >= 2 && Head[0] == 0xFE && Head[1] == 0xFF) {
        Encoding = TEncoding::Utf16BE, mark = 2;
    } else if (HeadSize == 3 && Head[0] == 0xEF && Head[1] == 0xBB && Head[2] == 0xBF) {
        Encoding = TEncoding::Utf8, mark = 3;
    } else {
        Encoding = TEncoding::Ansi;
    }
    if (Normalized && ExpectedBytes > mark) {
        // At most one unit per byte (per two for UTF-16), plus the two closing spaces.
        const std::uint64_t bytes = ExpectedBytes - mark;
        const bool wide = Encoding == TEncoding::Utf16LE || Encoding == TEncoding::Utf16BE;
        Text.reserve(static_cast<std::size_t>((wide ? bytes / 2 : bytes) + 2));
        AdviseHugePages(Text.data(), Text.capacity() * sizeof(char16_t));
    }
    Decode(Head + mark, HeadSize - mark);
}

void TDocumentDecoder::Decode(const std::uint8_t* bytes, std::size_t count)
{
    if (Encoding == TEncoding::Utf16LE || Encoding == TEncoding::Utf16BE) {
        DecodeUtf16(bytes, count);
    } else {
        DecodeSingleBytes(bytes, count);
    }
}

void TDocumentDecoder::Flush()
{
    Text.append(Staging, Staged);
    Staged = 0;
}

void TDocumentDecoder::Put(char16_t unit)
{
    if (AfterNul) {
        return;
    }
    if (unit == 0) {
        AfterNul = true;
    } else if (!Normalized) {
        Staging[Staged++] = unit;
    } else if (IsWhitespaceUnit(unit)) {
        if (LastOrdinary) {
            Staging[Staged++] = u' ';
            LastOrdinary = false;
        }
    } else {
        Staging[Staged++] = unit;
        LastOrdinary = true;
    }
}

void TDocumentDecoder::PutCodePoint(char32_t codePoint)
{
    if (codePoint < 0x10000) {
        Put(static_cast<char16_t>(codePoint));
    } else {
        Put(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
        Put(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
    }
}

void TDocumentDecoder::DecodeUtf8Byte(std::uint8_t byte)
{
    if (Utf8Due > 0) {
        if (byte < Utf8Low || byte > Utf8High) {
            Invalid = true;
            return;
        }
        Utf8CodePoint = (Utf8CodePoint << 6) | (byte & 0x3F);
        Utf8Low = 0x80;
        Utf8High = 0xBF;
        if (--Utf8Due == 0) {
            PutCodePoint(Utf8CodePoint);
        }
        return;
    }
    // The second byte's bounds exclude overlong forms, surrogates and code
    // points above U+10FFFF.
    if (byte < 0x80) {
        Put(byte);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        Utf8Due = 1, Utf8CodePoint = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        Utf8Due = 2, Utf8CodePoint = byte & 0x0F;
        Utf8Low = byte == 0xE0 ? 0xA0 : 0x80;
        Utf8High = byte == 0xED ? 0x9F : 0xBF;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        Utf8Due = 3, Utf8CodePoint = byte & 0x07;
        Utf8Low = byte == 0xF0 ? 0x90 : 0x80;
        Utf8High = byte == 0xF4 ? 0x8F : 0xBF;
    } else {
        Invalid = true;
    }
}

void TDocumentDecoder::DecodeSingleBytes(const std::uint8_t* bytes, std::size_t count)
{
    const bool utf8 = Encoding == TEncoding::Utf8;
    // Signed, so that bytes 80..FF count as below 21 too.
    const __m128i above = _mm_set1_epi8(0x21);
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    while (i < count && WantsMore()) {
        if (Staged >= StagingSize) {
            Flush();
        }
        if (!AfterNul && Utf8Due == 0) {
            // Long runs of plain bytes (Base64 above all), 64 at a time.
            while (i + 64 <= count && Staged + 64 <= StagingSize) {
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
                auto* out = reinterpret_cast<__m128i*>(Staging + Staged);
                _mm_storeu_si128(out, _mm_unpacklo_epi8(b0, zero));
                _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(b0, zero));
                _mm_storeu_si128(out + 2, _mm_unpacklo_epi8(b1, zero));
                _mm_storeu_si128(out + 3, _mm_unpackhi_epi8(b1, zero));
                _mm_storeu_si128(out + 4, _mm_unpacklo_epi8(b2, zero));
                _mm_storeu_si128(out + 5, _mm_unpackhi_epi8(b2, zero));
                _mm_storeu_si128(out + 6, _mm_unpacklo_epi8(b3, zero));
                _mm_storeu_si128(out + 7, _mm_unpackhi_epi8(b3, zero));
                Staged += 64;
                LastOrdinary = true;
                i += 64;
            }
            if (i == count) {
                break;
            }
        }
        if (i + 16 <= count && Utf8Due == 0) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            if (AfterNul) {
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
                auto* out = reinterpret_cast<__m128i*>(Staging + Staged);
                _mm_storeu_si128(out, _mm_unpacklo_epi8(block, zero));
                _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(block, zero));
                if (plain > 0) {
                    Staged += plain;
                    LastOrdinary = true;
                    i += plain;
                    continue;
                }
            }
        }
        const std::uint8_t byte = bytes[i++];
        if (utf8) {
            DecodeUtf8Byte(byte);
        } else {
            Put(byte < 0x80 ? char16_t(byte) : Windows1252ToUnit(byte));
        }
    }
}

void TDocumentDecoder::DecodeUtf16(const std::uint8_t* bytes, std::size_t count)
{
    const bool bigEndian = Encoding == TEncoding::Utf16BE;
    const auto unitAt = [bigEndian](std::uint8_t first, std::uint8_t second) {
        return bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    };
    std::size_t i = 0;
    if (HasOddByte && count > 0) {
        HasOddByte = false;
        Put(unitAt(OddByte, bytes[0]));
        i = 1;
    }
    const __m128i space = _mm_set1_epi16(0x20);
    const __m128i zero = _mm_setzero_si128();
    while (i + 1 < count && WantsMore()) {
        if (Staged >= StagingSize) {
            Flush();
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
            _mm_storeu_si128(reinterpret_cast<__m128i*>(Staging + Staged), block);
            if (plain > 0) {
                Staged += plain;
                LastOrdinary = true;
                i += 2 * plain;
                continue;
            }
        }
        Put(unitAt(bytes[i], bytes[i + 1]));
        i += 2;
    }
    if (i + 1 == count && WantsMore()) {
        HasOddByte = true;
        OddByte = bytes[i];
    }
}

std::u16string TDocumentDecoder::Finish()
{
    if (Encoding == TEncoding::Undecided) {
        Decide();
    }
    Flush();
    if (Utf8Due > 0) {
        Invalid = true;  // a sequence cut off by the end of the file
    }
    if (Invalid) {
        Text.clear();
        LastOrdinary = false;
    }
    if (!Normalized) {
        return WithLineBreaks();
    }
    // The line break that ends the last line collapses with any whitespace
    // before it; then the tokenizer's closing space.
    if (LastOrdinary) {
        Text += u' ';
    }
    Text += u' ';
    return std::move(Text);
}

std::u16string TDocumentDecoder::WithLineBreaks() const
{
    std::u16string lines;
    lines.reserve(Text.size() + Text.size() / 16 + 2);
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char16_t unit = Text[i];
        if (unit == u'\r' || unit == u'\n') {
            if (unit == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') {
                ++i;
            }
            lines += u"\r\n";
        } else {
            lines += unit;
        }
    }
    if (!Text.empty() && Text.back() != u'\r' && Text.back() != u'\n') {
        lines += u"\r\n";
    }
    return lines;
}

}  // namespace pictorel
