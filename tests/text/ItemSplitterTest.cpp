/*
 * Checks splitItems against a table of texts and their expected item lists. splitItems cuts a text
 * into items at commas and, when its second argument is true, at spaces as well. Quotes and
 * parentheses keep the separators inside them from splitting, and the table also fixes how empty
 * items and surrounding control characters are handled.
 */
#include "text/ItemSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pictorel {
namespace {

using Items = std::vector<std::u16string>;

// Makes a text printable in a failure message: units below 0x80 are kept as char and every other
// unit becomes '?'.
std::string narrow(std::u16string_view text)
{
    std::string out;
    for (const char16_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

TEST(ItemSplitter, SplitsAsTheRulesSay)
{
    // Parentheses do not nest: in a(b(c),d) the first ')' closes the group, so the comma after it
    // splits. With spaces as separators a ')' also ends an item, which splits f(a)(b) and a)b.
    // Quotes are removed and join with neighbouring text, so ab'c d'ef gives one item, and an
    // unclosed quote runs to the end.
    const struct {
        std::u16string text;
        bool atSpaces;
        Items expected;
    } cases[] = {
        {u"", true, {}},
        {u",, ,", true, {}},
        {u"1f600", true, {u"1f600"}},
        {u"1f468 200d 1f469", true, {u"1f468", u"200d", u"1f469"}},
        {u"a,,b", false, {u"a", u"b"}},
        {u" a , b ", false, {u"a", u"b"}},
        {u"a, ,b", false, {u"a", u"", u"b"}},
        {u"a, ,b", true, {u"a", u"b"}},
        {u"a b, c", false, {u"a b", u"c"}},
        {u"a b, c", true, {u"a", u"b", u"c"}},
        {u"a;b", true, {u"a;b"}},
        {u"''", true, {u""}},
        {u"\"\"", true, {u""}},
        {u"a,''", true, {u"a", u""}},
        {u"a,'", true, {u"a", u""}},
        {u"' a '", true, {u"a"}},
        {u"'a, b' c", true, {u"a, b", u"c"}},
        {u"'a, b", true, {u"a, b"}},
        {u"ab'c d'ef", true, {u"abc def"}},
        {u"\"it's\"", true, {u"it's"}},
        {u"'say \"hi\"'", true, {u"say \"hi\""}},
        {u"f('a,b')", true, {u"f('a,b')"}},
        {u"rgb(1, 2, 3)", false, {u"rgb(1, 2, 3)"}},
        {u"rgb(1, 2, 3)", true, {u"rgb(1, 2, 3)"}},
        {u"(a, b", true, {u"(a, b"}},
        {u"f(a)(b)", false, {u"f(a)(b)"}},
        {u"f(a)(b)", true, {u"f(a)", u"(b)"}},
        {u"a(b(c),d)", false, {u"a(b(c)", u"d)"}},
        {u"a(b(c),d)", true, {u"a(b(c)", u"d)"}},
        {u"a)b", false, {u"a)b"}},
        {u"a)b", true, {u"a)", u"b"}},
        {u"'a)b'", true, {u"a)", u"b"}},
        {u"'(a, b)' c", true, {u"(a, b)", u"", u"c"}},
        {u"'(a)'b", true, {u"(a)", u"b"}},
        {u"translate(10,20)rotate(45)", true, {u"translate(10,20)", u"rotate(45)"}},
        // Only ',' and ' ' separate; U+0000..U+0020 are trimmed, U+00A0 is not.
        {u",\t,", true, {u""}},
        {u",\t,", false, {u""}},
        {u"a\tb", true, {u"a\tb"}},
        {u"   ", false, {u""}},
        {u"\u00A0a\u00A0", true, {u"\u00A0a\u00A0"}},
        {u"\U0001F600 \U0001F469", true, {u"\U0001F600", u"\U0001F469"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitItems(c.text, c.atSpaces), c.expected)
            << "text: " << narrow(c.text) << ", at spaces: " << c.atSpaces;
    }
}

}  // namespace
}  // namespace pictorel
