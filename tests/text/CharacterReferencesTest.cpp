/*
 * Tests the table of named character references and the decoder that replaces named and numeric
 * references in UTF-16 text. Each table row pairs a name, with or without a closing ';', with a
 * value that packs one UTF-16 unit in its low half and, when needed, a second unit in its high
 * half. findNamedReference searches the rows between two indices by bisection and returns the
 * matching row or null. The decoding tests pin down which references are replaced, which stay as
 * written and which three names that search misses. tableRow is a plain linear lookup, independent
 * of the search under test.
 */
#include "text/CharacterReferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/ExactBuffer.h"

namespace pictorel {
namespace {

// Unpacks a table value: the low 16 bits are the first unit and, for values above 0xFFFF, the high
// 16 bits the second, so 0xDD04D835 for "Afr;" gives 0xD835 then 0xDD04.
std::u16string units(std::uint32_t value)
{
    std::u16string units(1, static_cast<char16_t>(value & 0xFFFF));
    if (value > 0xFFFF) {
        units += static_cast<char16_t>(value >> 16);
    }
    return units;
}

// A linear scan, so lookups here depend neither on the table's order nor on findNamedReference;
// null when the name is absent.
const EntityName* tableRow(std::string_view name)
{
    for (const EntityName& row : entityNames) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

TEST(EntityTable, MatchesItsCheckPoints)
{
    struct Point {
        std::size_t index;
        std::string_view name;
        std::uint32_t value;
    };
    const Point points[] = {
        {0, "AElig", 0x00C6},        {1, "AMP", 0x0026},     {2, "Aacute", 0x00C1},
        {1062, "gnapprox;", 0x2A8A}, {2123, "zwj;", 0x200D}, {2124, "zwnj;", 0x200C},
    };
    for (const Point& point : points) {
        EXPECT_EQ(entityNames[point.index].name, point.name) << point.index;
        EXPECT_EQ(entityNames[point.index].value, point.value) << point.index;
    }
    const std::pair<std::string_view, std::uint32_t> values[] = {
        {"Afr;", 0xDD04D835},   {"NotEqualTilde;", 0x03382242},
        {"fjlig;", 0x006A0066}, {"quot;", 0x0022},
        {"QUOT;", 0x0022},      {"amp", 0x0026},
    };
    for (const auto& [name, value] : values) {
        const EntityName* row = tableRow(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->value, value) << name;
    }
    // These spellings must be missing even though a related spelling of each is in the table.
    for (std::string_view absent : {"quot", "QUOT", "amp;", "nbsp;", "AMP;"}) {
        EXPECT_EQ(tableRow(absent), nullptr) << absent;
    }

    std::size_t withSemicolon = 0;
    std::size_t withSecondUnit = 0;
    std::size_t longest = 0;
    for (const EntityName& row : entityNames) {
        withSemicolon += row.name.back() == ';' ? 1 : 0;
        withSecondUnit += row.value > 0xFFFF ? 1 : 0;
        longest = std::max(longest, row.name.size());
        // Every name has at least two characters, all ASCII letters or digits except a ';' that
        // may only come last.
        ASSERT_GE(row.name.size(), 2U) << row.name;
        for (std::size_t i = 0; i < row.name.size(); ++i) {
            const char c = row.name[i];
            const bool alnum =
                (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            ASSERT_TRUE(alnum || (c == ';' && i + 1 == row.name.size())) << row.name;
        }
    }
    // 2021 names end in ';' and 104 do not, so entityCount is 2125 and the last index is 2124,
    // where the check point puts "zwnj;".
    EXPECT_EQ(withSemicolon, 2021U);
    EXPECT_EQ(entityCount - withSemicolon, 104U);
    EXPECT_EQ(withSecondUnit, 226U);
    EXPECT_EQ(longest, 32U);
}

TEST(EntityTable, IsStrictlySortedByUnsignedBytes)
{
    // Strictly increasing order rules out duplicate names and gives the order that a bisection
    // over the rows needs.
    for (std::size_t i = 1; i < entityCount; ++i) {
        ASSERT_LT(entityNames[i - 1].name, entityNames[i].name) << i;
    }
}

TEST(CharacterReferences, FirstProbeIsTheMiddleRowAndPrefixesStopTheSearch)
{
    // With bounds 0 and 2124 the first probe is (0 + 2124) / 2 = 1062, the row "gnapprox;", which
    // matches even though more text follows it.
    EXPECT_EQ(findNamedReference("gnapprox;xyz", 0, entityCount - 1), &entityNames[1062]);
    // A row that is a prefix of the text is expected to end the search, so "not" is returned for
    // "notin;" and the longer name is never reached.
    EXPECT_EQ(findNamedReference("notin;", 0, entityCount - 1), tableRow("not"));
    EXPECT_EQ(findNamedReference("ltimes;", 0, entityCount - 1), tableRow("ltimes;"));
    EXPECT_EQ(findNamedReference("notit;", 0, entityCount - 1), nullptr);
    EXPECT_EQ(findNamedReference("", 0, entityCount - 1), nullptr);
    // Crossed bounds give null, and bounds outside the table are expected to be brought within it.
    EXPECT_EQ(findNamedReference("amp", 5, 2), nullptr);
    EXPECT_EQ(findNamedReference("amp", -7, 99999), tableRow("amp"));
}

// Every name is found at the end of the text and before a space, except the
// three that lie off their own probe path.
TEST(CharacterReferences, FindsEveryNameButThreeOnTheProbePath)
{
    // For these three the search ends on a shorter prefix, so the decoded text keeps the rest of
    // the name, as the named cases below show for "&notin;".
    const std::string_view missed[] = {"notin;", "ltcc;", "divideontimes;"};
    for (const EntityName& row : entityNames) {
        const std::u16string name(row.name.begin(), row.name.end());
        const bool found =
            std::find(std::begin(missed), std::end(missed), row.name) == std::end(missed);
        // Each name is tried at the very end of the input and again before a space.
        for (const std::u16string& after : {std::u16string(), std::u16string(u" ")}) {
            std::u16string input = u"&" + name;
            input += after;
            const std::u16string decoded = decodeCharacterReferences(input);
            if (found) {
                EXPECT_EQ(decoded, units(row.value) + after) << row.name;
            } else {
                EXPECT_NE(decoded, units(row.value) + after) << row.name;
            }
        }
    }
}

struct DecodeCase {
    std::u16string input;
    std::u16string expected;
};

// The input is read from an exact-size copy, so that AddressSanitizer sees a
// read past its end.
void expectDecodes(const std::vector<DecodeCase>& cases)
{
    for (const DecodeCase& c : cases) {
        const testing::ExactBuffer<char16_t> input{std::u16string_view(c.input)};
        EXPECT_EQ(decodeCharacterReferences(input.view()), c.expected)
            << "input: " << std::string(c.input.begin(), c.input.end());
    }
}

TEST(CharacterReferences, NamedReferences)
{
    // Names in the table without ';' decode with or without it, while "&quot" and "&Amp;" stay as
    // written because only "quot;" and differently cased spellings are listed.
    expectDecodes({
        {u"", u""},
        {u"plain <text> without references", u"plain <text> without references"},
        {u"&amp;", u"&"},
        {u"&amp", u"&"},
        {u"&AMP;", u"&"},
        {u"&AMP", u"&"},
        {u"&ampx", u"&x"},
        {u"&amp;amp;", u"&amp;"},
        {u"&nbsp&nbsp;", u"\u00A0\u00A0"},
        {u"&quot;", u"\""},
        {u"&QUOT;", u"\""},
        {u"&quot", u"&quot"},
        {u"&QUOT", u"&QUOT"},
        {u"&Amp;", u"&Amp;"},
        {u"&notin;", u"\u00ACin;"},
        {u"&ltcc;", u"<cc;"},
        {u"&divideontimes;", u"\u00F7ontimes;"},
        {u"&ltimes;", u"\u22C9"},
        {u"&notit;", u"&notit;"},
        {u"&ltx", u"&ltx"},
        {u"&lta", u"<a"},
        {u"&timesx", u"&timesx"},
        {u"&times2", u"\u00D72"},
        {u"&copy2018", u"\u00A92018"},
        {u"&CounterClockwiseContourIntegral;", u"\u2233"},
        {u"&CounterClockwiseContourIntegral;;", u"\u2233;"},
        {u"&Afr;", u"\U0001D504"},
        {u"a&", u"a&"},
        {u"& b", u"& b"},
        {u"&&amp;&", u"&&&"},
        {u"x&lt;y&gt;z", u"x<y>z"},
        // Non-ASCII units never stand for a name's ASCII characters.
        {u"&amp\u00E9", u"&\u00E9"},
        {u"&am\uFF50;", u"&am\uFF50;"},
        {u"&\u00E1cute;", u"&\u00E1cute;"},
        {u"&amp\U0001F600", u"&\U0001F600"},
        {std::u16string(u"&lt\0x", 5), std::u16string(u"<\0x", 3)},
    });
}

TEST(CharacterReferences, NumericReferences)
{
    // The cases accept a sign, spaces, and the prefixes 'x', 'X', '$' and "0x", and the number is
    // kept in 32 bits. "&#-1;" thus becomes 0xFFFFFFFF and then the pair 0xDBBF 0xDFFF, with no
    // range check. Decimal must fit a signed 32-bit value and hex 32 bits, so 2147483648 and
    // 0x100000000 stay as written.
    expectDecodes({
        {u"&#65;B", u"AB"},
        {u"&#65;&#66;", u"AB"},
        {u"&#65;x&#66;y", u"AxBy"},
        {u"&#x41;", u"A"},
        {u"&#X41;", u"A"},
        {u"&#$41;", u"A"},
        {u"&#0x41;", u"A"},
        {u"&#0X41;", u"A"},
        {u"&#+65;", u"A"},
        {u"&#+x41;", u"A"},
        {u"&# 65;", u"A"},
        {u"&#   65;", u"A"},
        {u"&#00065;", u"A"},
        {u"&#x0000000041;", u"A"},
        {u"&#x1F600;", u"\U0001F600"},
        {u"&#128512;", u"\U0001F600"},
        {u"&#-1;", u"\xDBBF\xDFFF"},
        {u"&#xFFFFFFFF;", u"\xDBBF\xDFFF"},
        {u"&#2147483647;", u"\xDBBF\xDFFF"},
        {u"&#-2147483648;", u"\xDBC0\xDC00"},
        {u"&#-x41;", u"\xDBBF\xDFBF"},
        {u"&#x110000;", u"\U00010000"},
        {u"&#0;", std::u16string(1, u'\0')},
        {u"&#xD800;", u"\xD800"},
        {std::u16string(u"&#65\0junk;", 10), u"A"},
        // Conversion fails: the reference stays as it was.
        {u"&#65 ;", u"&#65 ;"},
        {u"&#;", u"&#;"},
        {u"&#x;", u"&#x;"},
        {u"&#0x;", u"&#0x;"},
        {u"&#$;", u"&#$;"},
        {u"&#-;", u"&#-;"},
        {u"&#+-65;", u"&#+-65;"},
        {u"&#- 65;", u"&#- 65;"},
        {u"&#\t65;", u"&#\t65;"},
        {u"&#65x;", u"&#65x;"},
        {u"&#xG;", u"&#xG;"},
        {u"&#00x41;", u"&#00x41;"},
        {u"&#2147483648;", u"&#2147483648;"},
        {u"&#-2147483649;", u"&#-2147483649;"},
        {u"&#x100000000;", u"&#x100000000;"},
        {u"&#x123456789;", u"&#x123456789;"},
        {u"&#\u0661;", u"&#\u0661;"},
        {std::u16string(u"&#\0"
                        u"65;",
                        6),
         std::u16string(u"&#\0"
                        u"65;",
                        6)},
        {u"&#12 &amp; x", u"&#12 &amp; x"},
        {u"&#1&#65;", u"&#1&#65;"},
        // A '#' that no ';' follows: the '&' stays and the rest reads on as text.
        {u"&#65", u"&#65"},
        {u"a&#", u"a&#"},
        {u"&#&amp", u"&#&"},
        {u"&#65;&#66", u"A&#66"},
    });
}

TEST(CharacterReferences, StaysLinearOnLongTextsWithoutSemicolons)
{
    // With ten million units, going back over the text from each '&' to a distant ';' would take
    // far too long, so these cases only finish if decoding stays linear.
    constexpr std::size_t size = 10'000'000;
    std::u16string repeated;
    while (repeated.size() < size) {
        repeated += u"&#1";
    }
    EXPECT_EQ(decodeCharacterReferences(repeated), repeated);

    // A number of ten million digits does not fit and stays as written, while any count of leading
    // zeros before 65 still gives "A".
    const std::u16string longNumber = u"&#" + std::u16string(size, u'1') + u";";
    EXPECT_EQ(decodeCharacterReferences(longNumber), longNumber);

    const std::u16string zeros = u"&#" + std::u16string(size, u'0') + u"65;";
    EXPECT_EQ(decodeCharacterReferences(zeros), u"A");

    std::u16string closedAtEnd;
    while (closedAtEnd.size() < size) {
        closedAtEnd += u"&#1&#";
    }
    // Only the final "&#66;" decodes, while the run of "&#1&#" ended by the lone ';' stays
    // unchanged. The expected text therefore drops the last five units and appends "B".
    closedAtEnd += u";&#66;";
    EXPECT_EQ(decodeCharacterReferences(closedAtEnd),
              closedAtEnd.substr(0, closedAtEnd.size() - 5) + u"B");
}

TEST(CharacterReferences, OneUnitOrASurrogatePairWithoutRangeCheck)
{
    // The cases expect each surrogate half to keep only ten bits: 0x110000 gives the pair for
    // 0x10000, and 0xFFFFFFFF gives 0xDBBF 0xDFFF. Values up to 0xFFFF stay one unit, zero and
    // lone surrogates included.
    const std::pair<std::uint32_t, std::u16string> cases[] = {
        {0x41, u"A"},
        {0x0, std::u16string(1, u'\0')},
        {0xFFFF, u"\xFFFF"},
        {0xDC00, u"\xDC00"},
        {0x10000, u"\xD800\xDC00"},
        {0x10FFFF, u"\xDBFF\xDFFF"},
        {0x1F600, u"\xD83D\xDE00"},
        {0x110000, u"\xD800\xDC00"},
        {0xFFFFFFFF, u"\xDBBF\xDFFF"},
    };
    for (const auto& [codePoint, expected] : cases) {
        // Starting from "x" checks that the units are appended after what is there rather than
        // replacing it.
        std::u16string appended = u"x";
        appendCodePoint(appended, codePoint);
        EXPECT_EQ(appended, u"x" + expected) << std::hex << codePoint;
    }
}

}  // namespace
}  // namespace pictorel
