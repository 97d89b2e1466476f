/*
 * Checks the conversions between Windows-1252 bytes, UTF-8, UTF-16 and a one-byte ANSI form
 * against fixed tables of inputs and expected outputs, feeding each case straight to one
 * conversion.
 */
#include "text/Encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace pictorel {
namespace {

TEST(Encoding, Windows1252BytesToUnits)
{
    // Assigned bytes such as 0x80 and 0x9F become their characters, while the unassigned 0x81,
    // 0x8D, 0x8F, 0x90 and 0x9D become the unit of the same value.
    const std::pair<std::uint8_t, char16_t> cases[] = {
        {0x00, 0x0000}, {0x41, u'A'},   {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081},
        {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D}, {0x9F, 0x0178},
        {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const auto& [byte, unit] : cases) {
        EXPECT_EQ(windows1252ToUnit(byte), unit) << int(byte);
    }
}

TEST(Encoding, Utf16ToUtf8ReplacesLoneSurrogates)
{
    // A surrogate without its partner, alone or in reversed order, becomes EF BF BD, the UTF-8
    // form of U+FFFD, and a NUL unit is kept.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"", ""},
        {u"A\u00E9\u20AC", "A\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {u"\xD800", "\xEF\xBF\xBD"},
        {u"\xDC00x", "\xEF\xBF\xBDx"},
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::u16string(1, u'\0'), std::string(1, '\0')},
    };
    for (const auto& [text, utf8] : cases) {
        EXPECT_EQ(utf16ToUtf8(text), utf8);
    }
    std::string appended = "x";
    appendUtf8(appended, u"\u00FC");
    EXPECT_EQ(appended, "x\xC3\xBC");
}

// Each byte that does not start a well-formed sequence is one U+FFFD.
TEST(Encoding, Utf8ToUtf16ReplacesInvalidSequences)
{
    // An ASCII byte that cuts a sequence short decodes as itself, and a valid sequence right after
    // a bad one, like ED 9F BF, still decodes.
    const std::pair<std::string, std::u16string> cases[] = {
        {"A\xC3\xA9\xE2\x82\xAC", u"A\u00E9\u20AC"},
        {"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", u"\U0001F600\U0010FFFF"},
        {"\xC0\x80\xE0\x9F\xBF", u"\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD"},  // overlong
        {"\xED\xA0\x80\xED\x9F\xBF", u"\xFFFD\xFFFD\xFFFD\uD7FF"},    // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},            // above U+10FFFF
        {"\xE2\x82\x41", u"\xFFFD\xFFFD\x41"},                        // cut short
        {"\xF0\x9F\x98", u"\xFFFD\xFFFD\xFFFD"},                      // cut by the end
        {"\xFF\x41\xF5\x80", u"\xFFFD\x41\xFFFD\xFFFD"},              // no lead byte
    };
    for (const auto& [utf8, text] : cases) {
        EXPECT_EQ(utf8ToUtf16(utf8), text) << utf8;
    }
}

TEST(Encoding, Utf16ToAnsiOneBytePerUnit)
{
    // A unit with a Windows-1252 byte maps back to it, so U+20AC gives 0x80, while U+0080, which
    // has no byte there, gives '?'. A surrogate pair becomes a single '?', and each lone or
    // reversed surrogate becomes one '?'.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"Abc;", "Abc;"},
        {u"\u00E9\u00FF\u00A0", "\xE9\xFF\xA0"},
        {u"\u20AC\u0178\u0081", "\x80\x9F\x81"},
        {u"\u0080\u0100\u4E2D", "???"},
        {u"a\U0001F600b", "a?b"},
        {u"\xD800\xDC01", "?"},
        {u"\xDC00\xD800", "??"},
    };
    for (const auto& [text, ansi] : cases) {
        EXPECT_EQ(utf16ToAnsi(text), ansi);
    }
}

}  // namespace
}  // namespace pictorel
