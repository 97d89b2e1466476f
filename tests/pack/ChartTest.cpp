/*
 * Tests that opening a chart reads the vendor titles from its first header row, whatever the
 * file's encoding, and leaves the chart's tokenizer just past that row's "/tr" so the emoji rows
 * can be read next. Chart.read() is true once a tokenizer is held: a file that cannot be opened
 * leaves it false, while a file without titles throws but keeps the tokenizer. A table of small
 * documents drives scanHeaderRow directly, checking the titles it appends and the tag and end
 * state it stops at.
 */
#include "pack/Chart.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pack/detail/ChartTokens.h"
#include "platform/Errors.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/Scratch.h"
#include "text/Encoding.h"

using namespace pictorel;
using namespace std::string_literals;

namespace {

using pictorel::testing::utf16Bytes;

using Titles = std::vector<std::u16string>;

// The chart's tokenizer, where its rows begin once it is open.
HtmlTokenizer& tokenizer(const Chart& chart) { return detail::ChartAccess::tokens(chart)->parser; }

TEST(Chart, ReadsTheFirstHeaderRowOfAChart)
{
    const Chart chart = openChart(PICTOREL_FIXTURES "/discovery/full-emoji-list.html");
    // Titles are taken as the links spell them, so the fixture's "Twtr " keeps its trailing space.
    EXPECT_EQ(chart.titles, (Titles{u"Appl", u"Goog", u"FB", u"Twtr "}));
    ASSERT_TRUE(chart.read());
    HtmlTokenizer& parser = tokenizer(chart);
    EXPECT_EQ(parser.currentTag(), u"/tr");
    // The rows follow right after the header row's "/tr".
    ASSERT_TRUE(parser.goToNextTag());
    // After the header row's end come the first data row and its first cell, which is where row
    // reading begins.
    EXPECT_EQ(parser.currentTag(), u"tr");
    ASSERT_TRUE(parser.goToNextTag());
    EXPECT_EQ(parser.currentTag(), u"td");
}

TEST(Chart, EveryEncodingGivesTheSameTitles)
{
    // Mixes CRLF, LF and lone CR line ends, an accented letter and an escaped ampersand, so
    // decoding and entity handling are both exercised.
    const std::u16string document =
        u"<table>\r\n<tr><th><a href='../format.html#col-vendor'>Appl</a></th>\n"
        u"<th><a href='../format.html#col-vendor'>Caf\u00E9</a></th>\r"
        u"<th><a href='../format.html#col-vendor'>F&amp;B</a></th></tr>\r\n</table>\r\n";
    // UTF-8 with a byte-order mark, UTF-16 in both byte orders utf16Bytes produces, and the ANSI
    // code page; each must give the same three titles.
    const std::string encodings[] = {
        "\xEF\xBB\xBF" + utf16ToUtf8(document),
        utf16Bytes(document, false),
        utf16Bytes(document, true),
        utf16ToAnsi(document),
    };
    const pictorel::testing::Scratch dir;
    for (const std::string& bytes : encodings) {
        const Chart chart = openChart(dir.write("full-emoji-list.html", bytes));
        EXPECT_EQ(chart.titles, (Titles{u"Appl", u"Caf\u00E9", u"F&B"})) << bytes;
        // Whatever the encoding, the tokenizer stops on the header row's "/tr".
        EXPECT_EQ(tokenizer(chart).currentTag(), u"/tr");
    }
}

TEST(Chart, LineBreaksAndTheEndOfTheText)
{
    // A lone CR is a line break like any other; nothing after U+0000 is read,
    // so the row never closes and the titles so far are kept.
    const std::string bytes =
        "<tr><th><a href='../format.html#col-vendor'>Go\rog</a></th>\0"
        "<th><a href='../format.html#col-vendor'>B</a></th></tr>"s;
    const pictorel::testing::Scratch dir;
    // The "s" suffix on the literal keeps the embedded NUL byte in the string; without it the text
    // would end at the NUL.
    const Chart chart = openChart(dir.write("full-emoji-list.html", bytes));
    // The lone CR inside the title becomes a single space, and the title after the NUL is never
    // seen.
    EXPECT_EQ(chart.titles, Titles{u"Go og"});
    // The tokenizer is done because reading stops at the NUL, before any "/tr".
    EXPECT_TRUE(tokenizer(chart).done());
}

TEST(Chart, Failures)
{
    const pictorel::testing::Scratch dir;
    Chart chart;

    const std::filesystem::path missing = dir.root / "full-emoji-list.html";
    // A missing file names its full path and the system's text for "no such file".
    EXPECT_THROW_MESSAGE(loadChart(missing, chart), PictorelError,
                         "Datei " + fullPathText(missing) + " kann nicht geöffnet werden. " +
                             systemErrorText(ENOENT));
    // The chart remembers the path it tried even though opening failed.
    EXPECT_EQ(chart.file, missing);
    EXPECT_FALSE(chart.read());
    EXPECT_TRUE(chart.titles.empty());

    // No title: told, but the tokenizer is kept.
    const std::string noTitles[] = {
        "",
        "<tr><th><a href='../format.html#col-num'>No</a></th></tr>",
        "\xEF\xBB\xBF<tr><th><a href='../format.html#col-vendor'>A</a></th></tr>\xC0\x80",
    };
    // Covers an empty file, a link whose marker belongs to another column, and a marked row
    // followed by invalid bytes.
    for (const std::string& bytes : noTitles) {
        const std::filesystem::path file = dir.write("chart.html", bytes);
        // This message shows the path through file.string(), not fullPathText as the missing-file
        // message does.
        EXPECT_THROW_MESSAGE(loadChart(file, chart), PictorelError,
                             "Keine Herstellerspalten in Datei " + file.string() + " gefunden.");
        EXPECT_TRUE(chart.read());
        EXPECT_TRUE(chart.titles.empty());
    }
}

// One scan case: the input document, the titles scanHeaderRow should append, the tag the tokenizer
// ends on, and whether the document is exhausted by then.
struct ScanCase {
    const char16_t* document;
    Titles titles;
    const char16_t* tagAfter;
    bool doneAfter;
};

// The cases check that only an exact marker counts (case, spaces or an extra "#" disqualify it)
// while tag and attribute names match in any case, that whitespace runs inside a title collapse to
// one space, and that an empty link gives an empty title.
TEST(Chart, ScanHeaderRow)
{
    // M stands for the vendor link marker.
    const ScanCase cases[] = {
        {u"<p><tr><th><a href='M'>A</a></th><th><a href='M'>B</a></th><th><a "
         u"href='M'>C</a></th></tr><tr>",
         {u"A", u"B", u"C"},
         u"/tr",
         false},
        // Only the first marked link matters, not the row it stands in.
        {u"<a href='M'>X</a><tr><th><a href='M'>Y</a></th></tr>", {u"X", u"Y"}, u"/tr", false},
        {u"<tr><a href='../format.html#COL-vendor'>1</a><a href='M '>2</a><a href=' M'>3</a>"
         u"<a href='M#'>4</a><A HREF='M'>Up</A></tr>",
         {u"Up"},
         u"/tr",
         false},
        {u"<tr><th><a href='M'/></th><th><a href='M'>D</a></th><th><a href='M'>D</a></th></tr>",
         {u"", u"D", u"D"},
         u"/tr",
         false},
        {u"<tr><th><a href='M'>\r\n <b>Bold</b> &amp;\tmore \r\n</a></th></tr>",
         {u"Bold & more "},
         u"/tr",
         false},
        {u"<tr><th><a href='M'>A</a></th></tr><tr><th><a href='M'>B</a></th></tr>",
         {u"A"},
         u"/tr",
         false},
        // A "/tr" inside a title is passed by the inner text.
        {u"<tr><a href='M'>A</tr>B</a><a href='M'>C</a></tr>", {u"AB", u"C"}, u"/tr", false},
        // A comment without end stops one step, not the scan.
        {u"<tr><th><a href='M'>A</a></th><!-- <th><a href='M'>B</a></th></tr>",
         {u"A", u"B"},
         u"/tr",
         false},
        // The end of the document ends the scan.
        {u"<tr><a href='M'>A</a><a href='M'>B</a>", {u"A", u"B"}, u"/a", true},
        {u"<tr><a href='M'>A", {u""}, u"a", true},
        {u"<tr><td>no links</td></tr>", {}, u"/tr", true},
        {u"", {}, u"", true},
    };
    // Each quote followed by "M" has that "M" replaced by the real marker, so the cases stay short
    // to read.
    for (const ScanCase& c : cases) {
        std::u16string document = c.document;
        for (std::size_t at = document.find(u"'M"); at != std::u16string::npos;
             at = document.find(u"'M", at)) {
            document.replace(at + 1, 1, vendorLinkMarker);
        }
        HtmlTokenizer parser(document);
        // Starts with an existing title to prove scanHeaderRow appends to the list instead of
        // replacing it.
        Titles titles{u"kept"};
        detail::scanHeaderRow(parser, titles);
        Titles expected{u"kept"};
        expected.insert(expected.end(), c.titles.begin(), c.titles.end());
        EXPECT_EQ(titles, expected) << utf16ToUtf8(c.document);
        EXPECT_EQ(parser.currentTag(), c.tagAfter) << utf16ToUtf8(c.document);
        EXPECT_EQ(parser.done(), c.doneAfter) << utf16ToUtf8(c.document);
    }
}

}  // namespace
