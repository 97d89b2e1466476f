// Reading a whole text file: the encoding chosen by its byte order mark,
// line breaks normalised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace pictorel {

// No document is read beyond this many bytes, far above any real chart: a
// pipe or device that never ends would otherwise fill the memory.
inline constexpr std::uint64_t documentSizeLimit = std::uint64_t(2) << 30;

// The document text of a file: its bytes decoded by their byte order mark
// (FF FE UTF-16 LE, FE FF UTF-16 BE, EF BB BF UTF-8, none: Windows-1252), cut
// at the first U+0000, every line (ended by CR LF, CR or LF) followed by CR LF.
// Under the UTF-8 mark one invalid sequence makes the text empty; a lone last
// byte of UTF-16 is dropped. Throws PictorelError when the file cannot be
// opened or read, or when more than `sizeLimit` bytes would be read.
std::u16string readTextFile(const std::filesystem::path& file,
                            std::uint64_t sizeLimit = documentSizeLimit);

// HtmlTokenizer::normalizeWhitespace of readTextFile(file) followed by one space,
// ready for HtmlTokenizer::fromNormalizedText. Built in one pass over the file,
// read in pieces of `chunkSize` bytes, without holding the file's bytes or a
// second copy of the text.
std::u16string readNormalizedTextFile(const std::filesystem::path& file,
                                      std::size_t chunkSize = 1 << 20,
                                      std::uint64_t sizeLimit = documentSizeLimit);

// Decodes a document's bytes, fed in pieces of any size, into the text that
// readTextFile (or, when `normalized`, readNormalizedTextFile) gives.
class DocumentDecoder {
public:
    // `expectedBytes` (the file's size, when known) sizes the text up front.
    explicit DocumentDecoder(bool normalized, std::uint64_t expectedBytes = 0);

    // Takes the next bytes; they may split a mark, a sequence or a line break.
    void feed(std::string_view bytes);
    // False once no further byte can change the text (after a U+0000 outside
    // UTF-8, or after an invalid UTF-8 sequence).
    bool wantsMore() const;
    // The text; the decoder is spent afterwards.
    std::u16string finish();

private:
    enum class Encoding { Undecided, Ansi, Utf8, Utf16LE, Utf16BE };

    void decide();
    void decode(const std::uint8_t* bytes, std::size_t count);
    void decodeSingleBytes(const std::uint8_t* bytes, std::size_t count);
    void decodeUtf8Byte(std::uint8_t byte);
    void decodeUtf16(const std::uint8_t* bytes, std::size_t count);
    void put(char16_t unit);
    void putCodePoint(char32_t codePoint);
    void flush();
    std::u16string withLineBreaks() const;

    static constexpr std::size_t stagingSize = 8192;
    // Room for one more vector store of widened units past the flush limit.
    static constexpr std::size_t stagingSlack = 32;

    bool m_normalized;
    std::uint64_t m_expectedBytes;
    Encoding m_encoding = Encoding::Undecided;
    std::uint8_t m_head[3] = {};
    std::size_t m_headSize = 0;

    bool m_afterNul = false;
    bool m_invalid = false;
    bool m_lastOrdinary = false;
    // The UTF-8 sequence in progress: units still due and the bounds of the next byte.
    int m_utf8Due = 0;
    char32_t m_utf8CodePoint = 0;
    std::uint8_t m_utf8Low = 0x80;
    std::uint8_t m_utf8High = 0xBF;
    bool m_hasOddByte = false;
    std::uint8_t m_oddByte = 0;

    std::u16string m_text;
    char16_t m_staging[stagingSize + stagingSlack];
    std::size_t m_staged = 0;
};

}  // namespace pictorel
