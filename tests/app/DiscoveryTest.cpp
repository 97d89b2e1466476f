/*
 * Checks DiscoverVendorColumns and ScanHeaderRow: the vendor titles they find in a chart's first
 * header row, where the TCorvidXML tokenizer is left afterwards, and the German messages thrown
 * when a chart cannot be opened or has no vendor column. The file tests write their charts into a
 * TScratch folder and read them back through DiscoverVendorColumns, one document in several
 * encodings at a time. The ScanHeaderRow cases work on in-memory documents; every 'M after a quote
 * is replaced by VendorLinkMarker first. Each scan starts from a title list that already holds
 * "kept", so the cases show that titles are only ever appended.
 */
#include "app/Discovery.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Encoding.h"
#include "platform/Errors.h"
#include "tests/support/Scratch.h"

using namespace pictorel;
using namespace std::string_literals;

namespace {

using pictorel::testing::Utf16Bytes;

using TTitles = std::vector<std::u16string>;

// Runs `action` and returns the what() text of the EPictorelError it throws. It returns "(no
// failure)" when nothing is thrown, so an expected message can never match a call that succeeded.
// Any other exception type passes through to gtest.
std::string Message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EPictorelError& error) {
        return error.what();
    }
    return "(no failure)";
}

// The fourth title keeps its trailing space, so titles are not trimmed at their end.
TEST(Discovery, ReadsTheFirstHeaderRowOfAChart)
{
    std::unique_ptr<TCorvidXML> parser;
    TTitles titles;
    DiscoverVendorColumns(PICTOREL_FIXTURES "/discovery/full-emoji-list.html", parser, titles);
    EXPECT_EQ(titles, (TTitles{u"Appl", u"Goog", u"FB", u"Twtr "}));
    // The parser is left on the header row's closing tag, so a caller can mark where the rows
    // begin from there.
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->CurrentTag(), u"/tr");
    // The rows follow right after the header row's "/tr".
    ASSERT_TRUE(parser->GoToNextTag());
    EXPECT_EQ(parser->CurrentTag(), u"tr");
    ASSERT_TRUE(parser->GoToNextTag());
    EXPECT_EQ(parser->CurrentTag(), u"td");
}

// One document whose line ends mix CRLF, LF and a lone CR, with an &amp; reference in one title
// and a non-ASCII letter in another.
TEST(Discovery, EveryEncodingGivesTheSameTitles)
{
    const std::u16string document =
        u"<table>\r\n<tr><th><a href='../format.html#col-vendor'>Appl</a></th>\n"
        u"<th><a href='../format.html#col-vendor'>Caf\u00E9</a></th>\r"
        u"<th><a href='../format.html#col-vendor'>F&amp;B</a></th></tr>\r\n</table>\r\n";
    // The same text as UTF-8 after three leading bytes, as Utf16Bytes gives it with each of its
    // two flag values, and in the ANSI code page; all four must give identical titles and leave
    // the parser in the same place.
    const std::string encodings[] = {
        "\xEF\xBB\xBF" + Utf16ToUtf8(document),
        Utf16Bytes(document, false),
        Utf16Bytes(document, true),
        Utf16ToAnsi(document),
    };
    const pictorel::testing::TScratch dir;
    // Each encoding is written under the same file name in the one scratch folder, and each gets a
    // parser of its own.
    for (const std::string& bytes : encodings) {
        std::unique_ptr<TCorvidXML> parser;
        TTitles titles;
        DiscoverVendorColumns(dir.Write("full-emoji-list.html", bytes), parser, titles);
        EXPECT_EQ(titles, (TTitles{u"Appl", u"Caf\u00E9", u"F&B"})) << bytes;
        EXPECT_EQ(parser->CurrentTag(), u"/tr");
    }
}

TEST(Discovery, LineBreaksAndTheEndOfTheText)
{
    // A lone CR is a line break like any other; nothing after U+0000 is read,
    // so the row never closes and the titles so far are kept.
    const std::string bytes =
        "<tr><th><a href='../format.html#col-vendor'>Go\rog</a></th>\0"
        "<th><a href='../format.html#col-vendor'>B</a></th></tr>"s;
    const pictorel::testing::TScratch dir;
    std::unique_ptr<TCorvidXML> parser;
    TTitles titles;
    DiscoverVendorColumns(dir.Write("full-emoji-list.html", bytes), parser, titles);
    // The CR inside the title comes out as a single space, as white space does elsewhere in a
    // title.
    EXPECT_EQ(titles, TTitles{u"Go og"});
    // The tokenizer reached the end of the text at the NUL without meeting the row's "/tr", so
    // Done() is true.
    EXPECT_TRUE(parser->Done());
}

TEST(Discovery, Failures)
{
    const pictorel::testing::TScratch dir;
    std::unique_ptr<TCorvidXML> parser;
    TTitles titles;

    const std::filesystem::path missing = dir.Root / "full-emoji-list.html";
    EXPECT_EQ(
        Message([&] { DiscoverVendorColumns(missing, parser, titles); }),
        "Datei " + missing.string() + " kann nicht geöffnet werden. " + std::strerror(ENOENT));
    // When the file cannot be opened, no tokenizer is made and no title is added; the message ends
    // with strerror's text for ENOENT.
    EXPECT_EQ(parser, nullptr);
    EXPECT_TRUE(titles.empty());

    // No title: told, but the tokenizer is kept.
    const std::string noTitles[] = {
        "",
        "<tr><th><a href='../format.html#col-num'>No</a></th></tr>",
        "\xEF\xBB\xBF<tr><th><a href='../format.html#col-vendor'>A</a></th></tr>\xC0\x80",
    };
    for (const std::string& bytes : noTitles) {
        const std::filesystem::path file = dir.Write("chart.html", bytes);
        // The parser is reset before each case, so the non-null check that follows shows that this
        // very call made a tokenizer before it threw.
        parser.reset();
        EXPECT_EQ(Message([&] { DiscoverVendorColumns(file, parser, titles); }),
                  "Keine Herstellerspalten in Datei " + file.string() + " gefunden.");
        EXPECT_NE(parser, nullptr);
        EXPECT_TRUE(titles.empty());
    }
}

// One ScanHeaderRow case: the document with M standing for the marker, the titles it appends, and
// the tag and Done() state the tokenizer is left in.
struct TScanCase {
    const char16_t* Document;
    TTitles Titles;
    const char16_t* TagAfter;
    bool DoneAfter;
};

TEST(Discovery, ScanHeaderRow)
{
    // M stands for the vendor link marker.
    const TScanCase cases[] = {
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
    for (const TScanCase& c : cases) {
        std::u16string document = c.Document;
        // Each 'M right after a quote becomes the marker: 'M ' and 'M#' turn into the marker with
        // a character added, and ' M' does not match at all. So the third case shows that only an
        // exact marker counts, while the tag and attribute names may be upper case.
        for (std::size_t at = document.find(u"'M"); at != std::u16string::npos;
             at = document.find(u"'M", at)) {
            document.replace(at + 1, 1, VendorLinkMarker);
        }
        TCorvidXML parser(document);
        // Starts with a title already present: ScanHeaderRow appends and never clears the list.
        TTitles titles{u"kept"};
        ScanHeaderRow(parser, titles);
        TTitles expected{u"kept"};
        expected.insert(expected.end(), c.Titles.begin(), c.Titles.end());
        EXPECT_EQ(titles, expected) << Utf16ToUtf8(c.Document);
        EXPECT_EQ(parser.CurrentTag(), c.TagAfter) << Utf16ToUtf8(c.Document);
        EXPECT_EQ(parser.Done(), c.DoneAfter) << Utf16ToUtf8(c.Document);
    }
}

}  // namespace
