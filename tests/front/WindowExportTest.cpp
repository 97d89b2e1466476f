#include "front/WindowExport.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "pack/PackReport.h"
#include "platform/Errors.h"
#include "platform/FileNames.h"
#include "tests/support/ChartBuilder.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/Scratch.h"
#include "text/Encoding.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

struct Picture {
    std::string name;   // anchor name as written to disk, without ".png"
    std::string emoji;  // UTF-8 bytes expected in the mapping line
    std::string bytes;  // the file's content
};

const std::string bom = "\xEF\xBB\xBF";

class PackExportTest : public ::testing::Test {
protected:
    void open(const std::string& html)
    {
        chartFile = scratch.root / "full-emoji-list.html";
        writeText(chartFile, html);
        loadChart(chartFile, opened);
    }

    fs::path scratchFolder(const std::string& name) const
    {
        fs::path folder = scratch.root / name;
        fs::create_directories(folder);
        return folder;
    }

    std::size_t exportColumn(std::int32_t column, bool ucs4, const fs::path& folder)
    {
        ExportSettings settings;
        settings.columnIndex = column;
        settings.ucs4 = ucs4;
        settings.outputFolder = folder;
        return exportEmojiPack(opened, settings);
    }

    static void expectPack(const fs::path& folder, const std::vector<Picture>& pictures)
    {
        std::string mapping = bom;
        // One file per name as the file system compares names: under the
        // first name, with the last picture.
        std::map<std::string, std::pair<std::string, std::string>> files;
        for (const Picture& picture : pictures) {
            const std::string name = picture.name + ".png";
            mapping += name + " = \"" + picture.emoji + "\"\r\n";
            files.try_emplace(fileNameKey(name), name, "").first->second.second = picture.bytes;
        }
        EXPECT_EQ(readAll(folder / "emoticons.txt"), mapping);
        std::set<std::string> names{"emoticons.txt"};
        for (const auto& [key, file] : files) {
            names.insert(file.first);
            EXPECT_EQ(readAll(folder / file.first), file.second) << file.first;
        }
        EXPECT_EQ(tree(folder), names);
    }

    static std::string createMessage(const fs::path& folder, const std::string& file, int error)
    {
        return "Datei \"" + fullPathText(folder.string() + "/" + file) +
               "\" kann nicht erstellt werden. " + systemErrorText(error);
    }

    Scratch scratch;
    fs::path chartFile;
    Chart opened;
};

TEST_F(PackExportTest, WritesTheChosenColumnInEachMode)
{
    const std::string rows =
        pictureRow("263a", 2) + pictureRow("1f600", 2) + pictureRow("2764_fe0f", 2) +
        pictureRow("000a9", 2) + pictureRow("2764_fe0f_200d_1f525", 2) +
        pictureRow("1f468_200d_1f469", 2) + pictureRow("1F600", 2) +
        pictureRow("faces_and_hands", 2) + pictureRow("0x41", 2) + pictureRow("u+263a", 2) +
        pictureRow("100000000", 2) + pictureRow("00000000000001f600", 2) +
        // no picture in the first column
        row("263b", {"—", img(pictureBytes("263b", 1))}) +
        // the anchor after the picture cells
        "<tr><td>1</td><td>x</td><td>x</td><td>" + img(pictureBytes("263c", 0)) + "</td><td>" +
        img(pictureBytes("263c", 1)) + "</td><td><a name='263c'>x</a></td></tr>\n" +
        // two pictures in one cell
        row("263d", {img(pictureBytes("263d", 0)) + img(pictureBytes("263d", 0, 'b')),
                     img(pictureBytes("263d", 1))}) +
        // a link without a name after the anchor leaves the emoji as it was
        row("2615", {"<a href='#top'>top</a>" + img(pictureBytes("", 0)), "—"}) +
        // a lone surrogate in the emoji text
        pictureRow("d800", 2) +
        // cells written as th do not count
        "<tr><td>1</td><td><a name='2600'>x</a></td><th>x</th><td>x</td><td>" +
        img(pictureBytes("2600", 0)) + "</td></tr>\n";
    open(chart({"Appl", "Goog"}, rows, "<table>" + pictureRow("263e", 2) + "</table>\n"));

    const std::string smile = "\xF0\x9F\x98\x80";
    struct Case {
        std::int32_t column;
        bool ucs4;
        std::vector<Picture> pictures;
    };
    const Case cases[] = {
        {0,
         false,
         {{"263a", "\xE2\x98\xBA", pictureBytes("263a", 0)},
          {"2764_fe0f", "\xE2\x9D\xA4\xEF\xB8\x8F", pictureBytes("2764_fe0f", 0)},
          {"263d", "\xE2\x98\xBD", pictureBytes("263d", 0, 'b')},
          {"263d", "\xE2\x98\xBD", pictureBytes("263d", 0, 'b')},
          {"2615", "\xE2\x98\x95", pictureBytes("", 0)},
          {"d800", "\xEF\xBF\xBD", pictureBytes("d800", 0)},
          {"2600", "\xE2\x98\x80", pictureBytes("2600", 0)}}},
        {0,
         true,
         {{"263a", "\xE2\x98\xBA", pictureBytes("263a", 0)},
          {"1f600", smile, pictureBytes("1f600", 0)},
          {"2764_fe0f", "\xE2\x9D\xA4\xEF\xB8\x8F", pictureBytes("2764_fe0f", 0)},
          {"000a9", "\xC2\xA9", pictureBytes("000a9", 0)},
          {"2764_fe0f_200d_1f525", "\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x94\xA5",
           pictureBytes("2764_fe0f_200d_1f525", 0)},
          {"1f468_200d_1f469", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",
           pictureBytes("1f468_200d_1f469", 0)},
          {"1F600", smile, pictureBytes("1F600", 0)},
          {"00000000000001f600", smile, pictureBytes("00000000000001f600", 0)},
          {"263d", "\xE2\x98\xBD", pictureBytes("263d", 0, 'b')},
          {"263d", "\xE2\x98\xBD", pictureBytes("263d", 0, 'b')},
          {"2615", "\xE2\x98\x95", pictureBytes("", 0)},
          {"d800", "\xEF\xBF\xBD", pictureBytes("d800", 0)},
          {"2600", "\xE2\x98\x80", pictureBytes("2600", 0)}}},
        {1,
         false,
         {{"263a", "\xE2\x98\xBA", pictureBytes("263a", 1)},
          {"2764_fe0f", "\xE2\x9D\xA4\xEF\xB8\x8F", pictureBytes("2764_fe0f", 1)},
          {"263b", "\xE2\x98\xBB", pictureBytes("263b", 1)},
          {"263d", "\xE2\x98\xBD", pictureBytes("263d", 1)},
          {"d800", "\xEF\xBF\xBD", pictureBytes("d800", 1)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column) + (c.ucs4 ? " UCS-4" : " UCS-2"));
        const fs::path folder =
            scratchFolder("out" + std::to_string(c.column) + (c.ucs4 ? "-4" : "-2"));
        EXPECT_EQ(exportColumn(c.column, c.ucs4, folder), c.pictures.size());
        expectPack(folder, c.pictures);
    }
}

TEST_F(PackExportTest, SourceValuesDecodeFromTheTwentyThirdByte)
{
    struct Case {
        std::string src;  // raw attribute text
        std::string bytes;
    };
    const std::string long64 = base64("a picture long enough for whole blocks of units");
    const Case cases[] = {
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
        // bytes outside ASCII are skipped as any outside the alphabet
        {"data:image/png;base64,QU\x80J\xFF"
         "D",
         "ABC"},
        // whitespace counts as collapsed among the 22
        {"data:image/png;  base64,QUJD", "ABC"},
        {"data:image/png;\tbase64,QUJD", "ABC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        open(chart({"Appl"}, row("263a", {"<img src='" + c.src + "'>"})));
        const fs::path folder = scratchFolder("out");
        EXPECT_EQ(exportColumn(0, false, folder), 1u);
        expectPack(folder, {{"263a", "\xE2\x98\xBA", c.bytes}});
        fs::remove_all(folder);
    }
}

TEST_F(PackExportTest, FailuresShowTheirMessage)
{
    const std::string good = pictureRow("263a", 1);
    struct Case {
        const char* what;
        std::string rows;
        std::int32_t column;
        std::set<std::string> left;  // in the folder afterwards, besides the mapping file
        std::string message;
        // A bad row leaves the rest of the pack whole; a bad request writes nothing.
        std::string index = "old";
    };
    const std::string goodIndex =
        "\xEF\xBB\xBF"
        "263a.png = \"\xE2\x98\xBA\"\r\n";
    const fs::path folder = scratch.root / "out";
    const Case cases[] = {
        {"src too short",
         good + row("263b", {"<img src='data:image/png;base64'>"}),
         0,
         {"263a.png"},
         "Stream-Schreibfehler",
         goodIndex},
        {"src missing",
         good + row("263b", {"<img alt='x'>"}),
         0,
         {"263a.png"},
         "Stream-Schreibfehler",
         goodIndex},
        {"no column chosen", good, -1, {}, "Bitte zuerst einen Satz auswählen."},
        {"negative column", good, -7, {}, "Bitte zuerst einen Satz auswählen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(chart({"Appl"}, c.rows));
        fs::create_directories(folder);
        writeText(folder / "emoticons.txt", "old");
        EXPECT_THROW_MESSAGE(exportColumn(c.column, false, folder), PictorelError, c.message);
        std::set<std::string> left = c.left;
        left.insert("emoticons.txt");
        EXPECT_EQ(tree(folder), left);
        EXPECT_EQ(readAll(folder / "emoticons.txt"), c.index);
        // A window's export thread ends with the same message.
        ExportSettings settings;
        settings.columnIndex = c.column;
        settings.outputFolder = folder;
        const WindowExportEnd end = runWindowExport(opened, settings);
        EXPECT_EQ(end.failure, c.message);
        EXPECT_FALSE(end.stopped);
        fs::remove_all(folder);
    }

    // The missing folder is named with the first picture and stays missing.
    open(chart({"Appl"}, good + pictureRow("263b", 1)));
    EXPECT_THROW_MESSAGE(exportColumn(0, false, folder), PictorelError,
                         createMessage(folder, "263a.png", ENOENT));
    EXPECT_FALSE(fs::exists(folder));
    // Without any picture it is named with the mapping file.
    EXPECT_THROW_MESSAGE(exportColumn(3, false, folder), PictorelError,
                         createMessage(folder, "emoticons.txt", ENOENT));

    // The mapping file comes last, after every picture.
    fs::create_directories(folder / "emoticons.txt");
    EXPECT_THROW_MESSAGE(exportColumn(0, false, folder), PictorelError,
                         createMessage(folder, "emoticons.txt", EISDIR));
    EXPECT_EQ(tree(folder), (std::set<std::string>{"263a.png", "263b.png", "emoticons.txt"}));
}

TEST_F(PackExportTest, WithoutAChartNothingIsWritten)
{
    const fs::path folder = scratchFolder("out");
    ExportSettings settings;
    settings.columnIndex = 0;
    settings.outputFolder = folder;
    Chart unread;
    EXPECT_THROW(loadChart(scratch.root / "full-emoji-list.html", unread), PictorelError);
    EXPECT_THROW_MESSAGE(exportEmojiPack(unread, settings), PictorelError,
                         "Keine Emoji-Tabelle geladen: Datei " + fullPathText(unread.file) +
                             " konnte nicht gelesen werden.");
    EXPECT_TRUE(tree(folder).empty());
}

TEST_F(PackExportTest, EveryExportWalksTheSameRows)
{
    open(chart({"Appl", "Goog"},
               pictureRow("263a", 2) +
                   row("2600", {img(pictureBytes("2600", 0)), "<img src='short'>"}) +
                   pictureRow("2601", 2)));
    const std::vector<Picture> first = {{"263a", "\xE2\x98\xBA", pictureBytes("263a", 0)},
                                        {"2600", "\xE2\x98\x80", pictureBytes("2600", 0)},
                                        {"2601", "\xE2\x98\x81", pictureBytes("2601", 0)}};

    // A failure at the first picture, a complete export, one failing halfway.
    EXPECT_THROW(exportColumn(0, false, scratch.root / "missing"), PictorelError);
    EXPECT_EQ(exportColumn(0, false, scratchFolder("a")), 3u);
    EXPECT_THROW_MESSAGE(exportColumn(1, false, scratchFolder("b")), PictorelError,
                         "Stream-Schreibfehler");
    for (const char* again : {"c", "d"}) {
        EXPECT_EQ(exportColumn(0, false, scratchFolder(again)), 3u);
        expectPack(scratch.root / again, first);
    }
}

TEST_F(PackExportTest, AChartChangedAfterReadingExportsAsRead)
{
    open(chart({"Appl"}, pictureRow("263a", 1) + pictureRow("2601", 1)));
    const std::vector<Picture> read = {{"263a", "\xE2\x98\xBA", pictureBytes("263a", 0)},
                                       {"2601", "\xE2\x98\x81", pictureBytes("2601", 0)}};
    // Overwritten in place, then cut short, by another program.
    const std::string other = chart({"Appl"}, pictureRow("2600", 1));
    {
        std::fstream file(chartFile, std::ios::in | std::ios::out | std::ios::binary);
        file.write(other.data(), static_cast<std::streamsize>(other.size()));
    }
    EXPECT_EQ(exportColumn(0, false, scratchFolder("a")), 2u);
    expectPack(scratch.root / "a", read);
    fs::resize_file(chartFile, 10);
    EXPECT_EQ(exportColumn(0, false, scratchFolder("b")), 2u);
    expectPack(scratch.root / "b", read);
}

TEST_F(PackExportTest, FailedWriteKeepsTheEarlierFiles)
{
    PICTOREL_SKIP_ON_WINDOWS("no limit on a process's file size to stand for a full disk");
    const std::string big(5000, 'x');
    open(chart({"Appl"}, pictureRow("263a", 1) + row("263b", {img(big)})));
    const fs::path folder = scratchFolder("out");
    writeText(folder / "263b.png", "old picture");
    writeText(folder / "emoticons.txt", "old mapping");

    {
        const FileSizeLimit fullDisk(1000);
        EXPECT_THROW_MESSAGE(exportColumn(0, false, folder), PictorelError,
                             "Datei \"" + fullPathText(folder / "263b.png") +
                                 "\" kann nicht geschrieben werden. " + systemErrorText(EFBIG));
    }
    EXPECT_EQ(readAll(folder / "263a.png"), pictureBytes("263a", 0));
    EXPECT_EQ(readAll(folder / "263b.png"), "old picture");
    EXPECT_EQ(readAll(folder / "emoticons.txt"), "old mapping");
    EXPECT_EQ(tree(folder), (std::set<std::string>{"263a.png", "263b.png", "emoticons.txt"}));
}

// Pictures may be written while the walk reads on: a picture whose name a
// folder has taken costs that picture only, and the window still names it
// before a later row's failure.
TEST_F(PackExportTest, AFailedWriteComesBeforeLaterFailures)
{
    std::string rows;
    std::set<std::string> written;
    for (int i = 0; i < 40; ++i) {
        const std::string name = std::to_string(2700 + i);
        rows += pictureRow(name, 1);
        written.insert(name + ".png");
    }
    open(chart({"Appl"}, rows + pictureRow("263b", 1) + row("263c", {"<img src='short'>"}) +
                             pictureRow("263d", 1)));
    const fs::path folder = scratchFolder("out");
    fs::create_directory(folder / "263b.png");
    written.insert({"263b.png", "263d.png", "emoticons.txt"});
    EXPECT_THROW_MESSAGE(exportColumn(0, false, folder), PictorelError,
                         createMessage(folder, "263b.png", EISDIR));
    EXPECT_EQ(tree(folder), written);
    EXPECT_TRUE(fs::is_directory(folder / "263b.png"));

    // The first picture failing, every picture behind it is written all the same.
    const fs::path second = scratchFolder("second");
    fs::create_directory(second / "2700.png");
    EXPECT_THROW_MESSAGE(exportColumn(0, false, second), PictorelError,
                         createMessage(second, "2700.png", EISDIR));
    EXPECT_EQ(tree(second), written);
}

TEST_F(PackExportTest, NoAnchorNameWritesOutsideTheFolder)
{
    PICTOREL_SKIP_ON_WINDOWS("names with quotes are refused there (the file name tests cover it)");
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
        rows += pictureRow(name, 1);
    }
    // Only separators: the valid flag of the anchor before stays.
    rows += row("1f607", {"<a name='_,_'>x</a>" + img(pictureBytes("_,_", 0))});
    open(chart({"Appl"}, rows));
    const fs::path folder = scratchFolder("out");
    // A quote or line break would break emoticons.txt's line: those rows are left out.
    EXPECT_THROW_MESSAGE(exportColumn(0, true, folder), PictorelError,
                         "Name oder Text enth\u00E4lt Anf\u00FChrungszeichen oder Zeilenumbruch "
                         "und passt nicht in emoticons.txt.");
    EXPECT_EQ(tree(scratch.root),
              (std::set<std::string>{"full-emoji-list.html", "out", "out/emoticons.txt",
                                     "out/'1f602'.png", "out/1f603\x01.png", "out/\t1f604.png",
                                     "out/_,_.png"}));
    EXPECT_EQ(readAll(folder / "'1f602'.png"), pictureBytes("&#39;1f602&#39;", 0));

    // A NUL would cut the name short; the name is refused instead.
    const fs::path refused = scratchFolder("refused");
    open(chart({"Appl"}, pictureRow("263a", 1) + pictureRow("1f608&#0;", 1)));
    EXPECT_THROW_MESSAGE(exportColumn(0, true, refused), PictorelError,
                         createMessage(refused, "1f608\xEF\xBF\xBD.png", EINVAL));
    // A name the file system refuses is never shortened.
    const std::string longName = std::string(300, '0') + "1f609";
    open(chart({"Appl"}, pictureRow(longName, 1)));
    EXPECT_THROW_MESSAGE(exportColumn(0, true, refused), PictorelError,
                         createMessage(refused, longName + ".png", ENAMETOOLONG));
    EXPECT_EQ(tree(refused), (std::set<std::string>{"263a.png", "emoticons.txt"}));
}

// Both windows show these texts; the counts choose singular and plural and
// which lines appear at all.
TEST(ExportSummaryText, NamesWhatWasWrittenAndLeftOut)
{
    const fs::path folder = fs::temp_directory_path() / "emoticons";
    const std::string path = fullPathText(folder);
    struct Case {
        std::size_t written, writtenTwice, leftOutByMode, withoutPicture;
        std::string expected;
    };
    const Case cases[] = {
        {1, 0, 0, 0, "1 Bild nach " + path + " geschrieben."},
        {0, 0, 0, 0, "0 Bilder nach " + path + " geschrieben."},
        // A name written twice counts as two pictures.
        {1, 1, 0, 0, "2 Bilder nach " + path + " geschrieben."},
        {181, 0, 2442, 3,
         "181 Bilder nach " + path +
             " geschrieben.\n2442 Emoji ausgelassen durch den Modus UCS-2: ihre Zeichen liegen "
             "über U+FFFF, was ältere Chatprogramme nicht kennen (UCS-4 nimmt sie mit).\n3 Emoji "
             "ohne Bild in diesem Satz ausgelassen."},
        {5, 0, 0, 1,
         "5 Bilder nach " + path +
             " geschrieben.\n1 Emoji ohne Bild in diesem Satz "
             "ausgelassen."},
    };
    for (const Case& c : cases) {
        ColumnReport report;
        report.folder = folder;
        report.written = c.written;
        report.writtenTwice = c.writtenTwice;
        report.leftOutByMode = c.leftOutByMode;
        report.withoutPicture = c.withoutPicture;
        EXPECT_EQ(exportSummaryText(report), utf8ToUtf16(c.expected)) << c.expected;
    }
}

TEST(ExportProgressTitle, ShowsThePercentOfTheChartWalked)
{
    struct Case {
        std::uintmax_t position, chartBytes;
        int percent;
    };
    const Case cases[] = {
        {0, 1000, 0},
        {370, 1000, 37},
        {999, 1000, 99},
        // Past the size the file had when read, and an empty file: never beyond 100.
        {5000, 1000, 100},
        {PackProgress::chartEnd, 1000, 100},
        {10, 0, 100},
    };
    for (const Case& c : cases) {
        PackProgress progress;
        progress.position = c.position;
        EXPECT_EQ(exportPercent(progress, c.chartBytes), c.percent) << c.position;
    }
    EXPECT_EQ(exportingTitle(37), u"Pictorel \u2013 37 %");
}

// The windows' export thread tells each percent once, and stops at the next
// row once asked.
TEST(ExportProgressTitle, TellsEachPercentOnceAndStopsWhenAsked)
{
    Scratch scratch;
    Chart chart;
    chart.file = scratch.root / "full-emoji-list.html";
    writeText(chart.file, std::string(200, 'x'));
    std::atomic<bool> stop = false;
    std::vector<int> told;
    const PackProgressCallback progress =
        stoppableExportProgress(chart, stop, [&told](int percent) { told.push_back(percent); });
    // A copy, as the export makes of its settings, goes on from where the first was.
    const PackProgressCallback copy = progress;
    for (const std::size_t position : {0, 1, 2, 100}) {
        PackProgress walked;
        walked.position = position;
        progress(walked);
    }
    PackProgress walked;
    walked.position = 100;
    copy(walked);
    walked.position = PackProgress::chartEnd;
    copy(walked);
    EXPECT_EQ(told, (std::vector<int>{0, 1, 50, 100}));
    stop = true;
    EXPECT_THROW(progress(walked), ExportStopped);
    EXPECT_EQ(told.size(), 4U);
}
}  // namespace
}  // namespace pictorel
