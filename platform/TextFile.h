// Reading a whole text file: the encoding chosen by its byte order mark,
// line breaks normalised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace pictorel {

// The document text of a file: its bytes decoded by their byte order mark
// (FF FE UTF-16 LE, FE FF UTF-16 BE, EF BB BF UTF-8, none: Windows-1252), cut
// at the first U+0000, every line (ended by CR LF, CR or LF) followed by CR LF.
// Under the UTF-8 mark one invalid sequence makes the text empty; a lone last
// byte of UTF-16 is dropped. Throws EPictorelError when the file cannot be
// opened or read.
std::u16string ReadTextFile(const std::filesystem::path& file);

// TCorvidXML::NormalizeWhitespace of ReadTextFile(file) followed by one space,
// ready for TCorvidXML::FromNormalizedText. Built in one pass over the file,
// read in pieces of `chunkSize` bytes, without holding the file's bytes or a
// second copy of the text.
std::u16string ReadNormalizedTextFile(const std::filesystem::path& file,
                                      std::size_t chunkSize = 1 << 20);

// Decodes a document's bytes, fed in pieces of any size, into the text that
// ReadTextFile (or, when `normalized`, ReadNormalizedTextFile) gives.
class TDocumentDecoder {
public:
    // `expectedBytes` (the file's size, when known) sizes the text up front.
    explicit TDocumentDecoder(bool normalized, std::uint64_t expectedBytes = 0);

    // Takes the next bytes; they may split a mark, a sequence or a line break.
    void Feed(std::string_view bytes);
    // False once no further byte can change the text (after a U+0000 outside
    // UTF-8, or after an invalid UTF-8 sequence).
    bool WantsMore() const;
    // The text; the decoder is spent afterwards.
    std::u16string Finish();

private:
    enum class TEncoding { Undecided, Ansi, Utf8, Utf16LE, Utf16BE };

    void Decide();
    void Decode(const std::uint8_t* bytes, std::size_t count);
    void DecodeSingleBytes(const std::uint8_t* bytes, std::size_t count);
    void DecodeUtf8Byte(std::uint8_t byte);
    void DecodeUtf16(const std::uint8_t* bytes, std::size_t count);
    void Put(char16_t unit);
    void PutCodePoint(char32_t codePoint);
    void Flush();
    std::u16string WithLineBreaks() const;

    static constexpr std::size_t StagingSize = 8192;
    // Room for one more vector store of widened units past the flush limit.
    static constexpr std::size_t StagingSlack = 32;

    bool Normalized;
    std::uint64_t ExpectedBytes;
    TEncoding Encoding = TEncoding::Undecided;
    std::uint8_t Head[3] = {};
    std::size_t HeadSize = 0;

    bool AfterNul = false;
    bool Invalid = false;
    bool LastOrdinary = false;
    // The UTF-8 sequence in progress: units still due and the bounds of the next byte.
    int Utf8Due = 0;
    char32_t Utf8CodePoint = 0;
    std::uint8_t Utf8Low = 0x80;
    std::uint8_t Utf8High = 0xBF;
    bool HasOddByte = false;
    std::uint8_t OddByte = 0;

    std::u16string Text;
    char16_t Staging[StagingSize + StagingSlack];
    std::size_t Staged = 0;
};

}  // namespace pictorel
