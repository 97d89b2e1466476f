// Reading UTF-8 strictly: well-formed sequences only, as the standard has
// them (no overlong forms, no surrogates, nothing above U+10FFFF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pictorel {

// Marks a byte that does not start a well-formed UTF-8 sequence.
inline constexpr char32_t invalidUtf8 = 0xFFFFFFFF;

// Decodes UTF-8 fed one byte at a time, so that a text may come in pieces
// that split its sequences.
class Utf8Decoder {
public:
    enum class Step {
        // A character is complete: codePoint().
        Done,
        // The sequence goes on.
        More,
        // The byte cannot stand here; the decoder starts afresh with the next.
        Invalid,
    };

    constexpr Step feed(std::uint8_t byte)
    {
        if (m_due > 0) {
            if (byte < m_low || byte > m_high) {
                m_due = 0;
                return Step::Invalid;
            }
            m_codePoint = (m_codePoint << 6) | (byte & 0x3F);
            m_low = 0x80;
            m_high = 0xBF;
            return --m_due == 0 ? Step::Done : Step::More;
        }
        // The second byte's bounds leave out overlong forms, surrogates and
        // code points above U+10FFFF.
        if (byte < 0x80) {
            m_codePoint = byte;
            return Step::Done;
        }
        if (byte >= 0xC2 && byte <= 0xDF) {
            m_due = 1, m_codePoint = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            m_due = 2, m_codePoint = byte & 0x0F;
            m_low = byte == 0xE0 ? 0xA0 : 0x80;
            m_high = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            m_due = 3, m_codePoint = byte & 0x07;
            m_low = byte == 0xF0 ? 0x90 : 0x80;
            m_high = byte == 0xF4 ? 0x8F : 0xBF;
        } else {
            return Step::Invalid;
        }
        return Step::More;
    }

    // The character the last Done completed.
    constexpr char32_t codePoint() const { return m_codePoint; }
    // Whether a sequence is begun and not complete.
    constexpr bool inSequence() const { return m_due > 0; }

private:
    int m_due = 0;
    char32_t m_codePoint = 0;
    std::uint8_t m_low = 0x80;
    std::uint8_t m_high = 0xBF;
};

// Decodes the code point at `pos` and moves `pos` past it. A byte that does
// not start a well-formed sequence, a cut sequence included, gives
// invalidUtf8 and moves one byte only.
constexpr char32_t nextCodePoint(std::string_view text, std::size_t& pos)
{
    Utf8Decoder decoder;
    for (std::size_t i = pos; i < text.size(); ++i) {
        const Utf8Decoder::Step step = decoder.feed(static_cast<std::uint8_t>(text[i]));
        if (step == Utf8Decoder::Step::Done) {
            pos = i + 1;
            return decoder.codePoint();
        }
        if (step == Utf8Decoder::Step::Invalid) {
            break;
        }
    }
    ++pos;
    return invalidUtf8;
}

constexpr bool isValidUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        if (nextCodePoint(text, pos) == invalidUtf8) {
            return false;
        }
    }
    return true;
}

}  // namespace pictorel
