// Decoding a document's bytes into its text, piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/Utf8.h"

namespace pictorel {

// Decodes a document's bytes, fed in pieces of any size. The bytes are read
// by their byte order mark (FF FE UTF-16 LE, FE FF UTF-16 BE, EF BB BF UTF-8,
// none: Windows-1252) and the text is cut at the first U+0000. Under the
// UTF-8 mark one invalid sequence makes the text empty; a lone last byte of
// UTF-16 is dropped. The text is the decoded units as they are.
class DocumentDecoder {
public:
    // Called with the text's memory once it is sized up front.
    using LargeBufferAdvice = void (*)(void* data, std::size_t bytes);

    // `expectedBytes` (the file's size, when known) sizes the text up front;
    // `adviseLargeBuffer`, when given, may then tell the system how to back it.
    explicit DocumentDecoder(std::uint64_t expectedBytes = 0,
                             LargeBufferAdvice adviseLargeBuffer = nullptr);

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

    static constexpr std::size_t stagingSize = 8192;
    // Room for the two units of a surrogate pair past the flush limit.
    static constexpr std::size_t stagingSlack = 2;

    std::uint64_t m_expectedBytes;
    LargeBufferAdvice m_adviseLargeBuffer;
    Encoding m_encoding = Encoding::Undecided;
    std::uint8_t m_head[3] = {};
    std::size_t m_headSize = 0;

    bool m_afterNul = false;
    bool m_invalid = false;
    Utf8Decoder m_utf8;
    bool m_hasOddByte = false;
    std::uint8_t m_oddByte = 0;

    std::u16string m_text;
    // Decoded units waiting to join the text.
    char16_t m_staging[stagingSize + stagingSlack];
    std::size_t m_staged = 0;
};

// Whether the bytes start with a byte order mark that DocumentDecoder reads;
// without one every byte is one Windows-1252 unit.
bool hasByteOrderMark(std::string_view bytes);

}  // namespace pictorel
