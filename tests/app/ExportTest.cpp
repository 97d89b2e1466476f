/*
 * Tests ExportEmojiPack on charts built with the ExportChart helpers: which pictures of a column
 * each mode writes, how an img's src becomes the PNG's bytes, which failures stop an export and
 * what they leave in the folder, and how anchor names become file names. The fixture's Open writes
 * the chart, runs DiscoverVendorColumns and bookmarks the tokenizer where the rows begin. Every
 * Export then starts from that bookmark, so several exports over one parser must see the same
 * rows. ExpectPack builds the expected emoticons.txt line by line and compares the folder's whole
 * tree, so a stray file fails a case as well.
 */
#include "app/Export.h"

#include <cerrno>
#include <csignal>
#include <map>
#include <memory>
#include <optional>

#include <sys/resource.h>

#include "app/Discovery.h"
#include "platform/Errors.h"
#include "tests/app/ExportChart.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

// One expected file of a pack. Two TPictures may share a Name when one cell holds two pictures:
// the mapping then gets a line for each, and the file holds the last one's bytes.
struct TPicture {
    std::string Name;   // anchor name as written to disk, without ".png"
    std::string Emoji;  // UTF-8 bytes expected in the mapping line
    std::string Bytes;  // the file's content
};

const std::string Bom = "\xEF\xBB\xBF";

class ExportTest : public ::testing::Test {
protected:
    // Each call replaces the chart file, the parser and the bookmark, and RowsStart is taken from
    // the parser this call made. Tests that open several charts therefore export only from the
    // latest one.
    void Open(const std::string& html)
    {
        ChartFile = Scratch.Root / "full-emoji-list.html";
        WriteText(ChartFile, html);
        std::vector<std::u16string> titles;
        DiscoverVendorColumns(ChartFile, Parser, titles);
        RowsStart.emplace(Parser->Mark());
    }

    // create_directories leaves an existing folder as it is, so the same name may be asked for
    // again.
    fs::path Folder(const std::string& name) const
    {
        fs::path folder = Scratch.Root / name;
        fs::create_directories(folder);
        return folder;
    }

    // Returns the count ExportEmojiPack reports, which the tests compare with the pictures
    // expected; column 0 in UCS-2 mode gives 7.
    std::size_t Export(std::int32_t column, bool ucs4, const fs::path& folder)
    {
        TExportSettings settings;
        settings.ColumnIndex = column;
        settings.Ucs4 = ucs4;
        settings.OutputFolder = folder;
        settings.ChartFile = ChartFile;
        return ExportEmojiPack(Parser.get(), *RowsStart, settings);
    }

    // The export's message, or "" when it succeeded.
    std::string ExportError(std::int32_t column, bool ucs4, const fs::path& folder)
    {
        try {
            Export(column, ucs4, folder);
        } catch (const EPictorelError& error) {
            return error.what();
        }
        return "";
    }

    // The mapping starts with Bom, followed by one line per picture in the order given, each as
    // name.png = "text" ended by CRLF. The map keeps the last bytes given for a name, which is
    // what the file on disk holds after a second picture of that name.
    static void ExpectPack(const fs::path& folder, const std::vector<TPicture>& pictures)
    {
        std::string mapping = Bom;
        std::map<std::string, std::string> files;
        for (const TPicture& picture : pictures) {
            mapping += picture.Name + ".png = \"" + picture.Emoji + "\"\r\n";
            files[picture.Name + ".png"] = picture.Bytes;
        }
        EXPECT_EQ(ReadAll(folder / "emoticons.txt"), mapping);
        std::set<std::string> names{"emoticons.txt"};
        for (const auto& [name, bytes] : files) {
            names.insert(name);
            EXPECT_EQ(ReadAll(folder / name), bytes) << name;
        }
        EXPECT_EQ(Tree(folder), names);
    }

    // The text thrown when a file in `folder` cannot be created: the path joined with "/" and
    // passed through FullPathText, then the system's text for `error`.
    static std::string CreateMessage(const fs::path& folder, const std::string& file, int error)
    {
        return "Datei \"" + FullPathText(folder.string() + "/" + file) +
               "\" kann nicht erstellt werden. " + SystemErrorText(error);
    }

    TScratch Scratch;
    fs::path ChartFile;
    std::unique_ptr<TCorvidXML> Parser;
    std::optional<TCorvidXML::TBookmark> RowsStart;
};

TEST_F(ExportTest, WritesTheChosenColumnInEachMode)
{
    // Twelve rows whose anchors are code point lists of different shapes. Of these, UCS-2 mode
    // writes only 263a and 2764_fe0f. UCS-4 mode writes eight and drops faces_and_hands, 0x41,
    // u+263a and 100000000.
    const std::string rows =
        PictureRow("263a", 2) + PictureRow("1f600", 2) + PictureRow("2764_fe0f", 2) +
        PictureRow("000a9", 2) + PictureRow("2764_fe0f_200d_1f525", 2) +
        PictureRow("1f468_200d_1f469", 2) + PictureRow("1F600", 2) +
        PictureRow("faces_and_hands", 2) + PictureRow("0x41", 2) + PictureRow("u+263a", 2) +
        PictureRow("100000000", 2) + PictureRow("00000000000001f600", 2) +
        // no picture in the first column
        Row("263b", {"—", Img(PictureBytes("263b", 1))}) +
        // the anchor after the picture cells
        "<tr><td>1</td><td>x</td><td>x</td><td>" + Img(PictureBytes("263c", 0)) + "</td><td>" +
        Img(PictureBytes("263c", 1)) + "</td><td><a name='263c'>x</a></td></tr>\n" +
        // two pictures in one cell
        Row("263d", {Img(PictureBytes("263d", 0)) + Img(PictureBytes("263d", 0, 'b')),
                     Img(PictureBytes("263d", 1))}) +
        // an anchor without a name after a valid one
        Row("2615", {"<a href='#top'>top</a>" + Img(PictureBytes("", 0)), "—"}) +
        // a lone surrogate in the emoji text
        PictureRow("d800", 2) +
        // cells written as th do not count
        "<tr><td>1</td><td><a name='2600'>x</a></td><th>x</th><td>x</td><td>" +
        Img(PictureBytes("2600", 0)) + "</td></tr>\n";
    // The 263e row, in a table after the chart's own, appears in no case, so the rows walked end
    // with the chart's table.
    Open(Chart({"Appl", "Goog"}, rows, "<table>" + PictureRow("263e", 2) + "</table>\n"));

    const std::string smile = "\xF0\x9F\x98\x80";
    struct TCase {
        std::int32_t Column;
        bool Ucs4;
        std::vector<TPicture> Pictures;
    };
    // Neither column writes 263c, whose anchor follows its pictures. Column 0 gets two 263d lines
    // that both carry the later picture of the cell. The nameless anchor after 2615 gives a file
    // named only ".png", with empty text.
    const TCase cases[] = {
        {0,
         false,
         {{"263a", "\xE2\x98\xBA", PictureBytes("263a", 0)},
          {"2764_fe0f", "\xE2\x9D\xA4\xEF\xB8\x8F", PictureBytes("2764_fe0f", 0)},
          {"263d", "\xE2\x98\xBD", PictureBytes("263d", 0, 'b')},
          {"263d", "\xE2\x98\xBD", PictureBytes("263d", 0, 'b')},
          {"", "", PictureBytes("", 0)},
          {"d800", "\xEF\xBF\xBD", PictureBytes("d800", 0)},
          {"2600", "\xE2\x98\x80", PictureBytes("2600", 0)}}},
        {0,
         true,
         {{"263a", "\xE2\x98\xBA", PictureBytes("263a", 0)},
          {"1f600", smile, PictureBytes("1f600", 0)},
          {"2764_fe0f", "\xE2\x9D\xA4\xEF\xB8\x8F", PictureBytes("2764_fe0f", 0)},
          {"000a9", "\xC2\xA9", PictureBytes("000a9", 0)},
          {"2764_fe0f_200d_1f525", "\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x94\xA5",
           PictureBytes("2764_fe0f_200d_1f525", 0)},
          {"1f468_200d_1f469", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",
           PictureBytes("1f468_200d_1f469", 0)},
          {"1F600", smile, PictureBytes("1F600", 0)},
          {"00000000000001f600", smile, PictureBytes("00000000000001f600", 0)},
          {"263d", "\xE2\x98\xBD", PictureBytes("263d", 0, 'b')},
          {"263d", "\xE2\x98\xBD", PictureBytes("263d", 0, 'b')},
          {"", "", PictureBytes("", 0)},
          {"d800", "\xEF\xBF\xBD", PictureBytes("d800", 0)},
          {"2600", "\xE2\x98\x80", PictureBytes("2600", 0)}}},
        {1,
         false,
         {{"263a", "\xE2\x98\xBA", PictureBytes("263a", 1)},
          {"2764_fe0f", "\xE2\x9D\xA4\xEF\xB8\x8F", PictureBytes("2764_fe0f", 1)},
          {"263b", "\xE2\x98\xBB", PictureBytes("263b", 1)},
          {"263d", "\xE2\x98\xBD", PictureBytes("263d", 1)},
          {"d800", "\xEF\xBF\xBD", PictureBytes("d800", 1)}}},
    };
    // Each case exports into a folder of its own, named by column and mode, so one case's files
    // cannot satisfy another's tree check.
    for (const TCase& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.Column) + (c.Ucs4 ? " UCS-4" : " UCS-2"));
        const fs::path folder = Folder("out" + std::to_string(c.Column) + (c.Ucs4 ? "-4" : "-2"));
        EXPECT_EQ(Export(c.Column, c.Ucs4, folder), c.Pictures.size());
        ExpectPack(folder, c.Pictures);
    }
}

// The first 22 units of a src are passed over whatever they hold, and decoding starts with the
// twenty-third. "data:image/png;base64," is exactly 22 characters, and so is "not a data uri at
// all:", so QUJD after either decodes the same way.
TEST_F(ExportTest, SourceValuesDecodeFromTheTwentyThirdByte)
{
    struct TCase {
        std::string Src;  // raw attribute text
        std::string Bytes;
    };
    // The long case splits long64 at 20 and 33 characters and puts references in between. The
    // expected bytes are the whole text, so units that are not base64 letters are skipped wherever
    // they fall, inside a block or after it.
    const std::string long64 = Base64("a picture long enough for whole blocks of units");
    const TCase cases[] = {
        // non-ASCII units far into a long text, inside and after whole blocks
        {"data:image/png;base64," + long64.substr(0, 20) + "&#xE9;" + long64.substr(20, 13) +
             "&#x1F600;" + long64.substr(33),
         "a picture long enough for whole blocks of units"},
        {"data:image/png;base64,", ""},
        {"data:image/png;base64,QUJDRA==", "ABCD"},
        {"not a data uri at all:QUJD", "ABC"},
        // a surrogate pair is one byte of the 22
        {"&#x1F600;123456789012345678901QUJD", "ABC"},
        {"data:image/png;base64,QU&#xE9;J&#x1F600;D", "ABC"},
        {"data:image/png;base64,QU JD\xC3\xA9RA", "ABCD"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Src);
        // Each case opens a new chart with a single 263a row, and its folder is removed at the
        // end, so ExpectPack's tree check sees only this case's two files.
        Open(Chart({"Appl"}, Row("263a", {"<img src='" + c.Src + "'>"})));
        const fs::path folder = Folder("out");
        EXPECT_EQ(Export(0, false, folder), 1u);
        ExpectPack(folder, {{"263a", "\xE2\x98\xBA", c.Bytes}});
        fs::remove_all(folder);
    }
}

TEST_F(ExportTest, FailuresStopWithTheirMessage)
{
    const std::string good = PictureRow("263a", 1);
    struct TCase {
        const char* What;
        std::string Rows;
        std::int32_t Column;
        std::set<std::string> Left;  // in the folder afterwards, besides the old mapping file
        std::string Message;         // "" marks the create message for the folder
    };
    const fs::path folder = Scratch.Root / "out";
    // A src shorter than 22 units, or a missing one, stops the export with the stream's message
    // after 263a.png is written. The old emoticons.txt is still there, so the mapping is written
    // only after every picture has been. A negative column is refused before anything is written.
    const TCase cases[] = {
        {"src too short",
         good + Row("263b", {"<img src='data:image/png;base64'>"}),
         0,
         {"263a.png"},
         "Stream-Schreibfehler"},
        {"src missing",
         good + Row("263b", {"<img alt='x'>"}),
         0,
         {"263a.png"},
         "Stream-Schreibfehler"},
        {"no column chosen", good, -1, {}, "Bitte zuerst einen Satz auswählen."},
        {"negative column", good, -7, {}, "Bitte zuerst einen Satz auswählen."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Open(Chart({"Appl"}, c.Rows));
        fs::create_directories(folder);
        // An old mapping file is planted in each case to show that no failing export replaces it.
        WriteText(folder / "emoticons.txt", "old");
        EXPECT_EQ(ExportError(c.Column, false, folder), c.Message);
        std::set<std::string> left = c.Left;
        left.insert("emoticons.txt");
        EXPECT_EQ(Tree(folder), left);
        EXPECT_EQ(ReadAll(folder / "emoticons.txt"), "old");
        fs::remove_all(folder);
    }

    // The missing folder is named with the first picture and stays missing.
    Open(Chart({"Appl"}, good + PictureRow("263b", 1)));
    // With the folder missing, the message names the first file the export tried to create, and
    // the folder is not made for it.
    EXPECT_EQ(ExportError(0, false, folder), CreateMessage(folder, "263a.png", ENOENT));
    EXPECT_FALSE(fs::exists(folder));
    // Without any picture it is named with the mapping file.
    EXPECT_EQ(ExportError(3, false, folder), CreateMessage(folder, "emoticons.txt", ENOENT));

    // The mapping file comes last, after every picture.
    fs::create_directories(folder / "emoticons.txt");
    // With a folder where the mapping file goes, the create fails with EISDIR only after both
    // pictures are written, as the tree that follows shows.
    EXPECT_EQ(ExportError(0, false, folder), CreateMessage(folder, "emoticons.txt", EISDIR));
    EXPECT_EQ(Tree(folder), (std::set<std::string>{"263a.png", "263b.png", "emoticons.txt"}));
}

TEST_F(ExportTest, WithoutAChartNothingIsWritten)
{
    const fs::path folder = Folder("out");
    TExportSettings settings;
    settings.ColumnIndex = 0;
    settings.OutputFolder = folder;
    settings.ChartFile = Scratch.Root / "full-emoji-list.html";
    // Open only supplies a bookmark for the call; the parser passed is nullptr. The refusal names
    // the chart through FullPathText and writes no file into the folder.
    Open(Chart({"Appl"}, PictureRow("263a", 1)));
    try {
        ExportEmojiPack(nullptr, *RowsStart, settings);
        ADD_FAILURE() << "exported";
    } catch (const EPictorelError& error) {
        EXPECT_EQ(std::string(error.what()), "Keine Emoji-Tabelle geladen: Datei " +
                                                 FullPathText(settings.ChartFile) +
                                                 " konnte nicht gelesen werden.");
    }
    EXPECT_TRUE(Tree(folder).empty());
}

// A failure at the first picture, a complete export and one that fails halfway are followed by two
// more full exports from the same bookmark. Both later packs must match the first complete one, so
// an export never continues from where an earlier walk stopped.
TEST_F(ExportTest, EveryExportWalksTheSameRows)
{
    Open(Chart({"Appl", "Goog"},
               PictureRow("263a", 2) +
                   Row("2600", {Img(PictureBytes("2600", 0)), "<img src='short'>"}) +
                   PictureRow("2601", 2)));
    const std::vector<TPicture> first = {{"263a", "\xE2\x98\xBA", PictureBytes("263a", 0)},
                                         {"2600", "\xE2\x98\x80", PictureBytes("2600", 0)},
                                         {"2601", "\xE2\x98\x81", PictureBytes("2601", 0)}};

    // A failure at the first picture, a complete export, one failing halfway.
    EXPECT_NE(ExportError(0, false, Scratch.Root / "missing"), "");
    EXPECT_EQ(Export(0, false, Folder("a")), 3u);
    // Column 1 of the 2600 row has a src too short to decode, so this export ends halfway with the
    // stream's message.
    EXPECT_EQ(ExportError(1, false, Folder("b")), "Stream-Schreibfehler");
    for (const char* again : {"c", "d"}) {
        EXPECT_EQ(Export(0, false, Folder(again)), 3u);
        ExpectPack(Scratch.Root / again, first);
    }
}

TEST_F(ExportTest, FailedWriteKeepsTheEarlierFiles)
{
    const std::string big(5000, 'x');
    Open(Chart({"Appl"}, PictureRow("263a", 1) + Row("263b", {Img(big)})));
    const fs::path folder = Folder("out");
    WriteText(folder / "263b.png", "old picture");
    WriteText(folder / "emoticons.txt", "old mapping");

    std::string message;
    {
        // While fullDisk lives, 263a.png still fits, but writing the 5000-byte picture fails with
        // EFBIG. The limit ends with the block, before the files are read back.
        const TFileSizeLimit fullDisk(1000);
        message = ExportError(0, false, folder);
    }

    EXPECT_EQ(message, "Datei \"" + FullPathText(folder / "263b.png") +
                           "\" kann nicht geschrieben werden. " + SystemErrorText(EFBIG));
    EXPECT_EQ(ReadAll(folder / "263a.png"), PictureBytes("263a", 0));
    // The old 263b.png keeps its content, so a failed write leaves the earlier file in place, and
    // the mapping stays the old one.
    EXPECT_EQ(ReadAll(folder / "263b.png"), "old picture");
    EXPECT_EQ(ReadAll(folder / "emoticons.txt"), "old mapping");
    EXPECT_EQ(Tree(folder), (std::set<std::string>{"263a.png", "263b.png", "emoticons.txt"}));
}

TEST_F(ExportTest, NoAnchorNameWritesOutsideTheFolder)
{
    // Names made through character references, quotes, controls and slashes;
    // only those whose items are all hexadecimal give a picture.
    const std::vector<std::string> names = {
        "../1f600",   "&#47;1f600", "..&#x2F;..&#x2F;1f600", "1f600&#47;..",
        "/tmp/1f600", "1f600 /",    "&quot;1f601&quot;",     "&#39;1f602&#39;",
        "1f603&#1;",  "&#9;1f604",  "1f605&#13;&#10;",       "&#x2e;&#x2e;",
        "..",         ".",          "&amp;#47;1f606",
    };
    std::string rows;
    for (const std::string& name : names) {
        rows += PictureRow(name, 1);
    }
    // Only separators: the valid flag of the anchor before stays.
    rows += Row("1f607", {"<a name='_,_'>x</a>" + Img(PictureBytes("_,_", 0))});
    Open(Chart({"Appl"}, rows));
    const fs::path folder = Folder("out");
    // Six names give files: the ones with quotes, with a control character before or after the
    // digits, and _,_. No name holding a slash, or made only of dots, gives a file.
    EXPECT_EQ(Export(0, true, folder), 6u);
    // The tree of the whole scratch root, not only of out, shows that no refused name made a file
    // beside or above the folder.
    EXPECT_EQ(Tree(Scratch.Root),
              (std::set<std::string>{"full-emoji-list.html", "out", "out/emoticons.txt",
                                     "out/\"1f601\".png", "out/'1f602'.png", "out/1f603\x01.png",
                                     "out/\t1f604.png", "out/1f605\r\n.png", "out/_,_.png"}));
    // PictureBytes is keyed by the name as the chart writes it, references included, so this
    // checks that the file holds that row's picture.
    EXPECT_EQ(ReadAll(folder / "\"1f601\".png"), PictureBytes("&quot;1f601&quot;", 0));

    // A NUL would cut the name short; the name is refused instead.
    const fs::path refused = Folder("refused");
    Open(Chart({"Appl"}, PictureRow("263a", 1) + PictureRow("1f608&#0;", 1)));
    // 263a.png is written first, so the refused name shows up as a create failure with EINVAL
    // after one file.
    EXPECT_EQ(ExportError(0, true, refused),
              CreateMessage(refused, "1f608\xEF\xBF\xBD.png", EINVAL));
    // A name the file system refuses is never shortened.
    const std::string longName = std::string(300, '0') + "1f609";
    Open(Chart({"Appl"}, PictureRow(longName, 1)));
    // A 305-character name fails with ENAMETOOLONG and is reported whole, with .png added.
    EXPECT_EQ(ExportError(0, true, refused),
              CreateMessage(refused, longName + ".png", ENAMETOOLONG));
    // Only 263a.png from the NUL case is in the folder, so neither refused name left a file.
    EXPECT_EQ(Tree(refused), std::set<std::string>{"263a.png"});
}

}  // namespace
}  // namespace pictorel
