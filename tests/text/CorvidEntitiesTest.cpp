/*
 * Checks the named-entity table, its search FindEntity, the reference decoder built on them and
 * the code-point helpers. Each row's Value packs up to two UTF-16 units, with the first in the low
 * 16 bits and any second unit in the high 16 bits. Units unpacks a Value so that decoded text can
 * be compared with a row. Row finds a name by a plain scan, independent of FindEntity, so that it
 * can serve as the reference for the search.
 */
#include "text/CorvidEntities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace pictorel {
namespace {

// For example, 0xDD04D835 gives D835 then DD04, the pair for U+1D504 that &Afr; decodes to; a
// value of 0xFFFF or less yields one unit.
std::u16string Units(std::uint32_t value)
{
    std::u16string units(1, static_cast<char16_t>(value & 0xFFFF));
    if (value > 0xFFFF) {
        units += static_cast<char16_t>(value >> 16);
    }
    return units;
}

// Scans every row, so it works whatever the table's order; it returns null when no row has the
// name.
const TEntityName* Row(std::string_view name)
{
    for (const TEntityName& row : EntityNames) {
        if (row.Name == name) {
            return &row;
        }
    }
    return nullptr;
}

TEST(EntityTable, MatchesItsCheckPoints)
{
    struct Point {
        std::size_t Index;
        std::string_view Name;
        std::uint32_t Value;
    };
    // Rows from the start, middle and end of the table; 2124 being the last index is why the
    // FindEntity test passes EntityCount - 1 as its upper bound.
    const Point points[] = {
        {0, "AElig", 0x00C6},        {1, "AMP", 0x0026},     {2, "Aacute", 0x00C1},
        {1062, "gnapprox;", 0x2A8A}, {2123, "zwj;", 0x200D}, {2124, "zwnj;", 0x200C},
    };
    for (const Point& point : points) {
        EXPECT_EQ(EntityNames[point.Index].Name, point.Name) << point.Index;
        EXPECT_EQ(EntityNames[point.Index].Value, point.Value) << point.Index;
    }
    // Names are case-sensitive rows of their own: quot; and QUOT; both exist, yet the absent list
    // shows that quot has no form without ';' while amp has one.
    const std::pair<std::string_view, std::uint32_t> values[] = {
        {"Afr;", 0xDD04D835},   {"NotEqualTilde;", 0x03382242},
        {"fjlig;", 0x006A0066}, {"quot;", 0x0022},
        {"QUOT;", 0x0022},      {"amp", 0x0026},
    };
    for (const auto& [name, value] : values) {
        const TEntityName* row = Row(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->Value, value) << name;
    }
    for (std::string_view absent : {"quot", "QUOT", "amp;", "nbsp;", "AMP;"}) {
        EXPECT_EQ(Row(absent), nullptr) << absent;
    }

    // Besides the counts, each name must be at least two ASCII letters or digits, with ';' allowed
    // only as its last character.
    std::size_t withSemicolon = 0;
    std::size_t withSecondUnit = 0;
    std::size_t longest = 0;
    for (const TEntityName& row : EntityNames) {
        withSemicolon += row.Name.back() == ';' ? 1 : 0;
        withSecondUnit += row.Value > 0xFFFF ? 1 : 0;
        longest = std::max(longest, row.Name.size());
        ASSERT_GE(row.Name.size(), 2U) << row.Name;
        for (std::size_t i = 0; i < row.Name.size(); ++i) {
            const char c = row.Name[i];
            const bool alnum =
                (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            ASSERT_TRUE(alnum || (c == ';' && i + 1 == row.Name.size())) << row.Name;
        }
    }
    EXPECT_EQ(withSemicolon, 2021U);
    EXPECT_EQ(EntityCount - withSemicolon, 104U);
    EXPECT_EQ(withSecondUnit, 226U);
    EXPECT_EQ(longest, 32U);
}

// string_view compares through char_traits<char>, which orders by unsigned byte, so this demands
// strictly ascending order with no duplicate names.
TEST(EntityTable, IsStrictlySortedByUnsignedBytes)
{
    for (std::size_t i = 1; i < EntityCount; ++i) {
        ASSERT_LT(EntityNames[i - 1].Name, EntityNames[i].Name) << i;
    }
}

// With bounds 0 and 2124 the first probe is row 1062, gnapprox;, which is a prefix of the text, so
// it matches at once. A prefix row met on the way ends the search: notin; yields the not row. Low
// above high gives null, while bounds of -7 and 99999 still find amp.
TEST(FindEntity, FirstProbeIsTheMiddleRowAndPrefixesStopTheSearch)
{
    EXPECT_EQ(FindEntity("gnapprox;xyz", 0, EntityCount - 1), &EntityNames[1062]);
    EXPECT_EQ(FindEntity("notin;", 0, EntityCount - 1), Row("not"));
    EXPECT_EQ(FindEntity("ltimes;", 0, EntityCount - 1), Row("ltimes;"));
    EXPECT_EQ(FindEntity("notit;", 0, EntityCount - 1), nullptr);
    EXPECT_EQ(FindEntity("", 0, EntityCount - 1), nullptr);
    EXPECT_EQ(FindEntity("amp", 5, 2), nullptr);
    EXPECT_EQ(FindEntity("amp", -7, 99999), Row("amp"));
}

// Every name is found at the end of the text and before a space, except the
// three that lie off their own probe path.
TEST(DecodeCharacterReferences, FindsEveryNameButThreeOnTheProbePath)
{
    // The search for each of these stops at a shorter row first, as notin; stops at not in the
    // FindEntity test.
    const std::string_view missed[] = {"notin;", "ltcc;", "divideontimes;"};
    for (const TEntityName& row : EntityNames) {
        const std::u16string name(row.Name.begin(), row.Name.end());
        const bool found =
            std::find(std::begin(missed), std::end(missed), row.Name) == std::end(missed);
        // Each name is tried once at the very end of the input and once followed by a space.
        for (const std::u16string& after : {std::u16string(), std::u16string(u" ")}) {
            std::u16string input = u"&" + name;
            input += after;
            const std::u16string decoded = DecodeCharacterReferences(input);
            if (found) {
                EXPECT_EQ(decoded, Units(row.Value) + after) << row.Name;
            } else {
                EXPECT_NE(decoded, Units(row.Value) + after) << row.Name;
            }
        }
    }
}

struct DecodeCase {
    std::u16string Input;
    std::u16string Expected;
};

void ExpectDecodes(const std::vector<DecodeCase>& cases)
{
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(DecodeCharacterReferences(c.Input), c.Expected)
            << "input: " << std::string(c.Input.begin(), c.Input.end());
    }
}

TEST(DecodeCharacterReferences, NamedReferences)
{
    ExpectDecodes({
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

TEST(DecodeCharacterReferences, NumericReferences)
{
    // Spaces (not tabs), a sign and a 0x, x or $ hex prefix are accepted, and the value is not
    // range-checked: -1 wraps to 0xFFFFFFFF. A decimal value must fit -2147483648..2147483647 and
    // a hex value must fit 0xFFFFFFFF. Otherwise, or when other characters come before the ';',
    // the reference is left unchanged, though a NUL ends the number and drops the rest.
    ExpectDecodes({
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

TEST(DecodeCharacterReferences, StaysLinearOnLongTextsWithoutSemicolons)
{
    // Each input holds ten million units: unclosed references, one huge number and millions of
    // zeros must all finish, and only the final &#66; decodes in the last input.
    constexpr std::size_t Size = 10'000'000;
    std::u16string repeated;
    while (repeated.size() < Size) {
        repeated += u"&#1";
    }
    EXPECT_EQ(DecodeCharacterReferences(repeated), repeated);

    const std::u16string longNumber = u"&#" + std::u16string(Size, u'1') + u";";
    EXPECT_EQ(DecodeCharacterReferences(longNumber), longNumber);

    const std::u16string zeros = u"&#" + std::u16string(Size, u'0') + u"65;";
    EXPECT_EQ(DecodeCharacterReferences(zeros), u"A");

    std::u16string closedAtEnd;
    while (closedAtEnd.size() < Size) {
        closedAtEnd += u"&#1&#";
    }
    closedAtEnd += u";&#66;";
    EXPECT_EQ(DecodeCharacterReferences(closedAtEnd),
              closedAtEnd.substr(0, closedAtEnd.size() - 5) + u"B");
}

TEST(CodePointToString, OneUnitOrASurrogatePairWithoutRangeCheck)
{
    // Below 0x10000 the value is one unit, surrogates included. Above it, only the low 20 bits of
    // value - 0x10000 are split, so 0x110000 gives U+10000's pair and 0xFFFFFFFF gives DBBF DFFF.
    // AppendCodePoint must add the same units after existing text.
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
        EXPECT_EQ(CodePointToString(codePoint), expected) << std::hex << codePoint;
        std::u16string appended = u"x";
        AppendCodePoint(appended, codePoint);
        EXPECT_EQ(appended, u"x" + expected) << std::hex << codePoint;
    }
}

}  // namespace
}  // namespace pictorel
