#include "markup/HtmlTokenizer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/Encoding.h"

using namespace pictorel;

namespace {

std::u16string U16(std::string_view utf8) { return utf8ToUtf16(utf8); }
std::string U8(std::u16string_view text) { return utf16ToUtf8(text); }

// "name / {key=value; ...}" with the keys sorted; "/" only when self-closing.
std::string describe(const HtmlTokenizer& parser)
{
    std::string text = U8(parser.currentTag());
    if (parser.selfClosing()) {
        text += " /";
    }
    std::vector<std::u16string> names = parser.attributeNames();
    std::sort(names.begin(), names.end());
    text += " {";
    for (std::size_t k = 0; k < names.size(); ++k) {
        text += (k == 0 ? "" : "; ") + U8(names[k]) + "=" + U8(parser.getAttribute(names[k]));
    }
    return text + "}";
}

// Every step until the end: a tag's description, "false" for a stop with
// Done clear, "end" once Done is set.
std::string walk(HtmlTokenizer& parser)
{
    std::string trace;
    for (int step = 0; step < 50; ++step) {
        if (!trace.empty()) {
            trace += " | ";
        }
        if (parser.goToNextTag()) {
            trace += describe(parser);
        } else if (parser.done()) {
            return trace + "end";
        } else {
            trace += "false";
        }
    }
    return trace;
}

struct WalkCase {
    const char* document;
    const char* steps;
};

TEST(HtmlTokenizer, TagNamesAttributesAndSelfClosing)
{
    const WalkCase cases[] = {
        {"<TD Class=X>", "td {class=X} | end"},
        {"</tr>", "/tr {} | end"},
        {"<>", " {} | end"},
        {"< td>", " {td=} | end"},
        {"<ÄB Ä=1>", "Äb {Ä=1} | end"},
        {"<br/>", "br/ / {} | end"},
        {"<br />", "br / {/=} | end"},
        {"<p/ >", "p/ {} | end"},
        {"<img src='x'/>", "img / {src=x} | end"},
        {"<img src='x' />", "img / {/=; src=x} | end"},
        {"<a href=foo/>", "a / {href=foo/} | end"},
        {"<a title='a/>b'>", "a / {title=a/>b} | end"},
        {"<td nowrap class='x'>", "td {nowrap class=x} | end"},
        {"<td class='x' nowrap>", "td {class=x; nowrap=} | end"},
        {"<a b c>", "a {b c=} | end"},
        {"<a b=1 b=2>", "a {b=1} | end"},
        {"<a b=1 b>", "a {b=1} | end"},
        {"<a href='x'title='y'>", "a {href=x} | end"},
        {"<p a = 'x'>", "p {'x'=; a =} | end"},
        {"<a b= 'x'>", "a {'x'=; b=} | end"},
        {"<td =x>", "td {=x} | end"},
        {"<a b='>'>", "a {b=>} | end"},
        {"<a b=c=d e=x'y\"z>", "a {b=c=d; e=x'y\"z} | end"},
        {"<a b=\"it's\" c='say \"hi\"'>", "a {b=it's; c=say \"hi\"} | end"},
        {"<a\tb=\"1\"\r\nc='x \n\t y'>", "a {b=1; c=x y} | end"},
        {"<a href='x&amp;y' X&amp;=&lt;>", "a {href=x&y; x&amp;=<} | end"},
        {"<a title='x<y'>", "a {title=x<y} | y' {} | end"},
        // More names than most tags have, repeated early and late; the next
        // tag sees none of them.
        {"<a a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 b=x j=10 i=y K=11 k=z><p i=0>",
         "a {a=1; b=2; c=3; d=4; e=5; f=6; g=7; h=8; i=9; j=10; k=11} | p {i=0} | end"},
        {"<a b='x> <c>", "a {b=} | c {} | end"},
        // Comments, and what only looks like one.
        {"<!-- <b> -->", "end"},
        {"<!--><p>", "p {} | end"},
        {"<!----><p>", "p {} | end"},
        {"<!-- a --><!-- b --><p>", "p {} | end"},
        {"<!-x><p>", "!-x {} | p {} | end"},
        {"<!DOCTYPE html>", "!doctype {html=} | end"},
        {"<?xml version='1.0'?>", "?xml {version=1.0} | end"},
        {"<p>x<!-- y <b>", "p {} | false | b {} | end"},
        // Nothing to read.
        {"", "end"},
        {" \t\r\n", "end"},
        {"no tags at all", "end"},
        // No ">" after the tag: the name is empty, the scan runs on to the
        // text's end or to a search that finds nothing.
        {"<x><a/b", "x {} |  / {} | end"},
        {"<x><a b='c", "x {} |  {b=} | end"},
        {"<x><a b=c d", "x {} |  {b=c} | end"},
        {"<x><a b=1 <c d=2", "x {} |  {<c d=2; b=1} |  {d=2} | end"},
    };
    for (const WalkCase& c : cases) {
        HtmlTokenizer parser(U16(c.document));
        EXPECT_EQ(walk(parser), c.steps) << c.document;
    }
}

TEST(HtmlTokenizer, LongNamesAreCutAndMatchNothing)
{
    const std::string n64(64, 'n');
    const std::string cut = n64 + ">";
    const struct {
        std::string document;
        std::string steps;
    } cases[] = {
        {"<" + n64 + ">", n64 + " {} | end"},
        {"<" + n64 + "N>", cut + " {} | end"},
        {"<" + n64 + "xyz a=1>", cut + " {a=1} | end"},
        {"<a " + n64 + "=1>", "a {" + n64 + "=1} | end"},
        {"<a " + n64 + "x=1>", "a {" + cut + "=1} | end"},
        // Whitespace collapsed inside a name counts once.
        {"<a " + std::string(63, 'n') + " \n\t =1>", "a {" + std::string(63, 'n') + " =1} | end"},
        {"<a " + n64 + " \n\t =1>", "a {" + cut + "=1} | end"},
        // Names alike in their first 64 units are one name: the first value wins.
        {"<a " + n64 + "x=1 " + n64 + "y=2>", "a {" + cut + "=1} | end"},
    };
    for (const auto& c : cases) {
        HtmlTokenizer parser(U16(c.document));
        EXPECT_EQ(walk(parser), c.steps) << c.document;
    }
    // A cut name is no name looked for, but its cell still ends at its own
    // closing tag, compared in full.
    HtmlTokenizer parser(U16(("<" + n64 + "a>x</" + n64 + "b>y</" + n64 + "A>z").c_str()));
    ASSERT_TRUE(parser.goToNextTag());
    EXPECT_EQ(parser.getAttribute(U16((n64 + "a").c_str())), u"");
    EXPECT_EQ(parser.getInnerText(), u"xy");
    EXPECT_EQ(parser.currentTag(), U16(("/" + std::string(63, 'n') + ">").c_str()));
    EXPECT_EQ(parser.position(), 2 * (n64.size() + 4) + 1);
}

// Cells whose walks pass many tags, read one after another from where the
// walk left them (as a row's name is), against the same cell read by a fresh
// tokenizer: never closed, closed far away, cut off by a comment without end.
TEST(HtmlTokenizer, CellsThatShareAFarEndReadTheirOwnText)
{
    std::string cells;
    for (int k = 0; k < 300; ++k) {
        cells += "<td class='name'>" + std::to_string(k) + (k % 7 == 0 ? " &amp; <b>" : "<i>");
    }
    for (const std::string tail : {"", "</td> after", "<!-- open <td>"}) {
        const std::u16string document = U16(cells + tail);
        HtmlTokenizer parser(document);
        for (int tag = 0; parser.goToNextTag(); ++tag) {
            if (parser.currentTag() != u"td") {
                continue;
            }
            HtmlTokenizer fresh(document);
            for (int k = 0; k <= tag; ++k) {
                fresh.goToNextTag();
            }
            const HtmlTokenizer::Bookmark here = parser.mark();
            ASSERT_EQ(parser.getInnerText(), fresh.getInnerText()) << tail << " " << tag;
            ASSERT_EQ(parser.currentTag(), fresh.currentTag()) << tail << " " << tag;
            ASSERT_EQ(parser.position(), fresh.position()) << tail << " " << tag;
            ASSERT_EQ(parser.done(), fresh.done()) << tail << " " << tag;
            ASSERT_EQ(describe(parser), describe(fresh)) << tail << " " << tag;
            parser.restore(here);
        }
    }
}

TEST(HtmlTokenizer, LookupIgnoresTheCaseOfAToZOnly)
{
    HtmlTokenizer parser(u"<TD Class=X empty='' Ä=1>");
    ASSERT_TRUE(parser.goToNextTag());
    EXPECT_EQ(parser.getAttribute(u"CLASS"), u"X");
    EXPECT_EQ(parser.getAttribute(u"Ä"), u"1");
    EXPECT_EQ(parser.getAttribute(u"ä"), u"");

    std::u16string value = u"kept";
    EXPECT_FALSE(parser.tryGetAttribute(u"missing", value));
    EXPECT_EQ(value, u"kept");
    EXPECT_TRUE(parser.tryGetAttribute(u"EMPTY", value));
    EXPECT_EQ(value, u"");
    EXPECT_EQ(parser.getAttribute(u"missing"), u"");
}

TEST(HtmlTokenizer, TextCollapsesWhitespaceAndEndsInOneMoreSpace)
{
    // Space, tab, CR and LF are whitespace; vertical tab, form feed and
    // no-break space are not.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"", u" "},
        {u" \t \r\n ", u" "},
        {u"a", u"a "},
        {u"\r\n\ta  b\n", u"a b  "},
        {u" a\t\tb\r\n", u"a b  "},
        {u"a\v\f\u00A0b", u"a\v\f\u00A0b "},
        {u"a\u000Bb\u000C\u00A0", u"a\u000Bb\u000C\u00A0 "},
        // Runs across the vector blocks of eight and thirty-two units.
        {u"abcdefg  hijklmnopqrstuvwxyz0123456\n\n789abcdefghijkl  ",
         u"abcdefg hijklmnopqrstuvwxyz0123456 789abcdefghijkl  "},
    };
    for (const auto& [document, text] : cases) {
        EXPECT_EQ(HtmlTokenizer(document).text(), text) << U8(document);
    }
}

TEST(HtmlTokenizer, TextOfAFileEndsWithItsLastLine)
{
    // Reading ends the last line: its break collapses with whitespace before
    // it. The bytes end at the first 00.
    const std::pair<std::string_view, const char16_t*> cases[] = {
        {"", u" "},
        {" \t\r\n", u" "},
        {"a", u"a  "},
        {"\r\n\ta  b\n", u"a b  "},
        {"a\v\f\xA0\x80"
         "b",
         u"a\v\f\u00A0\u20ACb  "},
        {std::string_view("a \0b", 4), u"a  "},
        {std::string_view("\0a", 2), u" "},
        {"\xEF\xBB\xBF\xC3\xA9 ", u"\u00E9  "},
        {std::string_view("\xFF\xFE"
                          "a\0 \0",
                          6),
         u"a  "},
    };
    for (const auto& [bytes, text] : cases) {
        const std::shared_ptr<char[]> copy(new char[bytes.size()]);
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        const HtmlTokenizer parser =
            HtmlTokenizer::fromDocumentBytes(std::string_view(copy.get(), bytes.size()), copy);
        EXPECT_EQ(parser.text(), text) << bytes;
    }
}

// Takes letters, digits, "+/=:" as a picture's reader takes its symbols,
// and stops at any other byte.
class SymbolReader final : public HtmlTokenizer::ValueReader {
public:
    std::size_t read(const char* bytes, std::size_t count) override
    {
        std::size_t n = 0;
        while (n < count && isSymbol(bytes[n])) {
            ++n;
        }
        taken.assign(bytes, n);
        ++calls;
        return n;
    }
    static bool isSymbol(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::strchr("+/=:", c) != nullptr;
    }

    std::string taken;
    int calls = 0;
};

HtmlTokenizer fromBytes(std::string_view bytes)
{
    const std::shared_ptr<char[]> copy(new char[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return HtmlTokenizer::fromDocumentBytes(std::string_view(copy.get(), bytes.size()), copy);
}

// describe() and the "src" bytes, as tryGetAttributeRawBytes gives them.
std::string describeWithSource(const HtmlTokenizer& parser)
{
    std::string_view bytes;
    const bool raw = parser.tryGetAttributeRawBytes(u"src", bytes);
    return describe(parser) + (raw ? " src[" + std::string(bytes) + "]" : "");
}

TEST(HtmlTokenizer, AValueReadInPlaceLeavesTheWalkAsItWas)
{
    const std::string longValue(40000, 'A');
    const struct {
        std::string document;
        // Per tag what the reader took when it read the value to its
        // closing quote, else "-"; each followed by "|".
        std::string reads;
    } cases[] = {
        {"<img alt='a' src='QUJD'><b>x</b>", "QUJD|-|-|"},
        {"<IMG SRC=\"QU=D\" src='AAAA'>", "QU=D|"},
        {"<img src=''><b>", "|-|"},
        {"<img src='QU JD'><b>", "-|-|"},
        {"<img src='QU\"JD'><b>", "-|-|"},
        {"<img src='QU<b>JD'><i>", "-|-|-|"},
        {"<img src='QU&amp;JD'><b>", "-|-|"},
        {"<img src=QUJD><b>", "-|-|"},
        {"<img src='QUJD", "-|"},
        {"<img src='QUJD'", "QUJD|"},
        {std::string("<img src='QU\0JD'><b>", 20), "-|"},
        {"<img src='QUJD'>\xEF\xBB<b>", "QUJD|-|"},
        {"\xEF\xBB\xBF<img src='QUJD'><b>", "-|-|"},
        // Tags whose scans run on into the same value, and one inside a value.
        {"<img a=<img a=<img src='QUJD'><b>", "QUJD|QUJD|QUJD|-|"},
        {"<img a='<img src='QUJD'>'><b>", "-|QUJD|-|"},
        // Past the stretch checked ahead for the end, with the end after it.
        {"<p><img src='" + longValue + "'><b>x>" + std::string(1, '\0') + "<i>",
         "-|" + longValue + "|-|"},
        {"<p><img src='" + longValue + "><b>'<i>", "-|-|-|-|"},
    };
    for (const auto& c : cases) {
        HtmlTokenizer plain = fromBytes(c.document);
        HtmlTokenizer reading = fromBytes(c.document);
        std::string reads;
        while (true) {
            const bool more = reading.goToNextTag();
            ASSERT_EQ(plain.goToNextTag(), more) << c.document;
            if (!more) {
                break;
            }
            SymbolReader reader;
            const bool read = reading.readAttributeInPlace(u"src", reader);
            reads += (read ? reader.taken : "-") + "|";
            EXPECT_LE(reader.calls, 1);
            // Once scanned, a tag offers no value again.
            EXPECT_FALSE(reading.readAttributeInPlace(u"src", reader));
            ASSERT_EQ(describeWithSource(reading), describeWithSource(plain)) << c.document;
            ASSERT_EQ(reading.position(), plain.position());
        }
        EXPECT_EQ(reads, c.reads) << c.document;
        EXPECT_EQ(reading.text(), plain.text());
    }
}

TEST(HtmlTokenizer, ALongFileEndsAtItsFirstNul)
{
    // The end is found on the way: put it before, on and after the points
    // where the reading looks ahead for it, inside tags, values and comments.
    std::string chart;
    for (int row = 0; chart.size() < 40000; ++row) {
        chart += "<tr><td class='x'>" + std::to_string(row) +
                 "</td>\r\n<td><img src='data:" + std::string(row % 97, 'A') +
                 "'></td><!-- c -->\t</tr>\n";
    }
    for (const std::size_t cut : {0, 1, 16383, 16384, 16385, 32767, 32768, 32769, 39999}) {
        const std::string bytes =
            chart.substr(0, cut) + std::string(1, '\0') + "<b c='d'>" + chart.substr(cut);
        const std::shared_ptr<char[]> copy(new char[bytes.size()]);
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        HtmlTokenizer fromFile =
            HtmlTokenizer::fromDocumentBytes(std::string_view(copy.get(), bytes.size()), copy);
        HtmlTokenizer reference(U16(chart.substr(0, cut) + "\n"));
        for (int step = 0; !reference.done(); ++step) {
            if (step % 7 == 3) {
                ASSERT_EQ(fromFile.getInnerText(), reference.getInnerText()) << cut;
            } else {
                ASSERT_EQ(fromFile.goToNextTag(), reference.goToNextTag()) << cut;
            }
            ASSERT_EQ(fromFile.position(), reference.position()) << cut;
            // Values read in place end where the search would end them.
            SymbolReader reader;
            if (step % 2 == 0) {
                fromFile.readAttributeInPlace(u"src", reader);
            }
            ASSERT_EQ(describe(fromFile), describe(reference)) << cut;
        }
        EXPECT_TRUE(fromFile.done());
        EXPECT_EQ(fromFile.text(), reference.text()) << cut;
    }
}

struct InnerCase {
    const char* document;
    int stepsBefore;
    const char* inner;
    const char* tagAfter;
    bool doneAfter;
};

TEST(HtmlTokenizer, GetInnerText)
{
    const InnerCase cases[] = {
        {"<td>a<b>bold</b>c</td>", 1, "aboldc", "/td", false},
        {"<TD> x </td>", 1, "x ", "/td", false},
        {"<td>\r\n  x\r\n</td>", 1, "x ", "/td", false},
        {"<td>a<!-- c -->b</td>", 1, "a<!-- c -->b", "/td", false},
        {"<div>a<div>b</div>c</div>", 1, "ab", "/div", false},
        {"<br/>x</br/>", 1, "", "br/", false},
        {"<td>a &#9;&#9; b</td>", 1, "a b", "/td", false},
        {"<td>a&nbsp;b</td>", 1, "a\u00A0b", "/td", false},
        {"<a title='x>y'>z</a>", 1, "y'>z", "/a", false},
        // No closing tag: the text after the last tag is not collected.
        {"<td>a<b>c", 1, "a", "b", true},
        {"</td>x<b>y</td>z", 1, "xy", "/td", true},
        // Stopped by a comment without end, which is not collected.
        {"<td>a<!-- x", 1, "", "td", false},
        // A tag with no ">" after it has no text of its own.
        {"<x><b c", 2, "", "", true},
        // After the end.
        {"<p>x</p>", 3, "", "/p", true},
    };
    for (const InnerCase& c : cases) {
        HtmlTokenizer parser(U16(c.document));
        for (int step = 0; step < c.stepsBefore; ++step) {
            parser.goToNextTag();
        }
        EXPECT_EQ(U8(parser.getInnerText()), c.inner) << c.document;
        EXPECT_EQ(U8(parser.currentTag()), c.tagAfter) << c.document;
        EXPECT_EQ(parser.done(), c.doneAfter) << c.document;
    }
}

TEST(HtmlTokenizer, SelfClosingTagKeepsItsPlaceForInnerText)
{
    HtmlTokenizer parser(u"<p><br/>x</p>");
    parser.goToNextTag();
    parser.goToNextTag();
    const std::size_t position = parser.position();
    EXPECT_EQ(parser.getInnerText(), u"");
    EXPECT_EQ(parser.position(), position);
}

TEST(HtmlTokenizer, PositionAndTheEnd)
{
    HtmlTokenizer parser(u"ab<p x=1>c<!-- <i> --><q>");
    EXPECT_EQ(parser.position(), HtmlTokenizer::npos);
    EXPECT_EQ(parser.currentTag(), u"");
    ASSERT_TRUE(parser.goToNextTag());
    EXPECT_EQ(parser.position(), 2u);
    ASSERT_TRUE(parser.goToNextTag());
    EXPECT_EQ(parser.currentTag(), u"q");
    EXPECT_EQ(parser.position(), 22u);
    for (int call = 0; call < 3; ++call) {
        EXPECT_FALSE(parser.goToNextTag());
        EXPECT_TRUE(parser.done());
        EXPECT_EQ(parser.position(), HtmlTokenizer::npos);
        EXPECT_EQ(parser.currentTag(), u"q");
        EXPECT_EQ(parser.getInnerText(), u"");
    }
}

TEST(HtmlTokenizer, BookmarkReplaysTheSameSteps)
{
    const std::u16string document =
        u"<table><tr><th><a href='h'>Appl</a></th></tr>"
        u"<tr><td><a name='1f600'>x</a></td><td class='andr'><img alt='&#x1F600;' "
        u"src='data:A'></td></tr>"
        u"<!-- gap --><tr><td><a name='263a'></a></td><td><img src='B'/></td></tr></table><p>";
    for (int markAfter = 0; markAfter < 12; ++markAfter) {
        HtmlTokenizer parser(document);
        for (int step = 0; step < markAfter; ++step) {
            parser.goToNextTag();
        }
        // Marking before the tag was looked at must still keep its attributes.
        const HtmlTokenizer::Bookmark mark = parser.mark();
        const std::string here = describe(parser);
        const std::string rest = walk(parser);
        parser.restore(mark);
        EXPECT_EQ(describe(parser), here);
        EXPECT_EQ(walk(parser), rest);
    }
}

}  // namespace
