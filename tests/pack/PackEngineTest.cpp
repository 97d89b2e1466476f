/*
 * Drives writePack end to end over fixture charts and generated ones, and checks the folders it
 * writes, byte for byte where that matters. Charts come from openChart, either from the fixture
 * pages or from HTML built with the chart, row, pictureRow and img helpers. A PackRequest names
 * the columns with their folders, formats, sizes, skin tone choice and worker count, and writePack
 * returns a PackReport. The tests compare that report's per-column counters against files read
 * back through mappingFiles, pictureFiles, contents and references. Several tests also run
 * exportEmojiPack, the window's export, and require the same output, and some repeat for one and
 * two workers or for either case rule of the file system.
 */
#include "pack/PackEngine.h"

#include <algorithm>
#include <map>
#include <sstream>

#include <libxml/HTMLparser.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "front/WindowExport.h"
#include "pack/Messages.h"
#include "picture/PictureConversion.h"
#include "platform/Errors.h"
#include "platform/FileNames.h"
#include "tests/pack/PackSamples.h"
#include "tests/support/ChartBuilder.h"
#include "tests/support/Scratch.h"
#include "tests/support/TestSystem.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

// The list page and the modifiers page share one anchor, 1f44b; the tests below open them as a
// pair in this order.
const fs::path listPage = fs::path(PICTOREL_FIXTURES) / "skin-tones/full-emoji-list.html";
const fs::path modifiersPage = fs::path(PICTOREL_FIXTURES) / "skin-tones/full-emoji-modifiers.html";
// The bundled sample chart sits outside the fixture folder; ReadsTheChartVersionFromItsTitle
// expects its title to give version 16.0.
const fs::path sampleChart = fs::path(PICTOREL_FIXTURES) / "../../samples/full-emoji-list.html";

// All seven formats, for tests that want every index file written at once.
const PackFormatSet everyFormat = {PackFormat::Emoticons, PackFormat::Pidgin,     PackFormat::Psi,
                                   PackFormat::Adium,     PackFormat::Mattermost, PackFormat::Json,
                                   PackFormat::Html};

// Keeps the order of the given files, which writePack uses as the merge order of the charts.
std::vector<Chart> openCharts(const std::vector<fs::path>& files)
{
    std::vector<Chart> charts;
    for (const fs::path& file : files) {
        charts.push_back(openChart(file));
    }
    return charts;
}

// Creates the folder with any missing parents and returns it, so it can be written inline in a
// column entry.
fs::path makeFolder(const fs::path& folder)
{
    fs::create_directories(folder);
    return folder;
}

// The file names of emoticons.txt's lines, in order.
std::vector<std::string> mappingFiles(const fs::path& folder)
{
    // substr(3) drops the UTF-8 byte order mark that emoticons.txt starts with, as
    // LeavesOutARowItsNameOrTextCannotCarry shows; this helper assumes the file begins with those
    // three bytes.
    std::istringstream mapping(readAll(folder / "emoticons.txt").substr(3));
    std::vector<std::string> files;
    for (std::string line; std::getline(mapping, line);) {
        // The name is everything before " = "; a line without it is kept whole. The \r of each
        // \r\n ending stays in the part that is cut off.
        files.push_back(line.substr(0, line.find(" = ")));
    }
    return files;
}

// Returns only the .png names directly in the folder, sorted; size subfolders such as 16 and 32
// are not entered.
std::vector<std::string> pictureFiles(const fs::path& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") {
            files.push_back(entry.path().filename().string());
        }
    }
    // Directory order is unspecified, so the names are sorted before comparing.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(PackEngineTest, MergesTheChartPairInOrderWithEitherSkinToneChoice)
{
    // Anchors of the list page's rows in chart order, the same for both columns.
    const std::vector<std::string> listRows = {
        "1f600.png",       "263a.png",           "1f44b.png",          "270c.png",
        "1fa85.png",       "0023_fe0f_20e3.png", "002a_fe0f_20e3.png", "1f3f3_fe0f_200d_1f308.png",
        "1f1e9_1f1ea.png", "1f1e8_1f1fc.png"};
    // The modifiers page's toned pictures; Twtr has no picture for 1f44b_1f3ff.png.
    const std::vector<std::string> toned = {
        "1f44b_1f3fb.png", "1f44b_1f3fc.png", "1f44b_1f3ff.png",
        "270c_1f3fd.png",  "1f44d_1f3fe.png", "1f9d1_1f3fb_200d_1f91d_200d_1f9d1_1f3ff.png"};
    // With None, six toned rows are left out in Goog but only five in Twtr, whose toned row
    // without a picture then counts in neither total; with All, that row counts as without
    // picture.
    const struct {
        SkinTones skinTones;
        std::size_t leftOutGoog, leftOutTwtr, withoutPictureTwtr;
    } cases[] = {{SkinTones::All, 0, 0, 1}, {SkinTones::None, 6, 5, 0}};
    for (const auto& c : cases) {
        Scratch scratch;
        std::vector<Chart> charts = openCharts({listPage, modifiersPage});
        PackRequest request;
        request.columns = {{0, makeFolder(scratch.root / "Goog")},
                           {1, makeFolder(scratch.root / "Twtr")}};
        request.ucs4 = true;
        request.formats = {PackFormat::Emoticons, PackFormat::Json};
        request.skinTones = c.skinTones;
        const PackReport report = writePack(charts, request);

        for (std::size_t k = 0; k < 2; ++k) {
            const ColumnReport& column = report.columns[k];
            const fs::path folder = request.columns[k].folder;
            // The anchor both pages share has a line for each row.
            std::vector<std::string> expected = listRows;
            // The shared anchor gets a second line, from the modifiers page, right after the list
            // page's rows.
            expected.push_back("1f44b.png");
            if (c.skinTones == SkinTones::All) {
                for (const std::string& file : toned) {
                    // Twtr has no line for 1f44b_1f3ff.png, its one toned row without a picture.
                    if (k == 0 || file != "1f44b_1f3ff.png") {
                        expected.push_back(file);
                    }
                }
            }
            EXPECT_EQ(mappingFiles(folder), expected) << column.title;
            // The folder holds each name once, so the repeated 1f44b.png collapses: 11 lines give
            // 10 files with None, and with All Goog's 17 lines give 16 files and Twtr's 16 give
            // 15.
            std::vector<std::string> sorted = expected;
            std::sort(sorted.begin(), sorted.end());
            sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
            EXPECT_EQ(pictureFiles(folder), sorted);
            EXPECT_EQ(column.written, sorted.size());
            // The one file written twice is the shared anchor, once from each page.
            EXPECT_EQ(column.writtenTwice, 1u);
            EXPECT_EQ(column.leftOutByMode, 0u);
            EXPECT_EQ(column.leftOutBySkinTone, k == 0 ? c.leftOutGoog : c.leftOutTwtr);
            EXPECT_EQ(column.withoutPicture, k == 0 ? 0u : c.withoutPictureTwtr);
            EXPECT_TRUE(column.failed.empty());
        }
        // The shared anchor's picture is the modifiers page's.
        std::vector<Chart> modifiersOnly = openCharts({modifiersPage});
        PackRequest single;
        single.ucs4 = true;
        single.columns = {{0, makeFolder(scratch.root / "single")}};
        // Writing the modifiers page alone gives the bytes the merged pack kept for 1f44b.png, so
        // the later chart's picture replaces the earlier one.
        writePack(modifiersOnly, single);
        EXPECT_EQ(readAll(scratch.root / "Goog/1f44b.png"),
                  readAll(scratch.root / "single/1f44b.png"));

        // Each emoji.json entry carries its file, shortcode, group and subgroup; the first entry
        // belongs to the list page's first row.
        const nlohmann::json emoji =
            nlohmann::json::parse(readAll(scratch.root / "Goog/emoji.json"));
        const auto wave = std::find_if(emoji.begin(), emoji.end(),
                                       [](const auto& e) { return e["file"] == "1f44b.png"; });
        ASSERT_NE(wave, emoji.end());
        EXPECT_EQ((*wave)["shortcode"], "waving_hand");
        EXPECT_EQ((*wave)["group"], "People & Body");
        EXPECT_EQ((*wave)["subgroup"], "hand-fingers-open");
        EXPECT_EQ(emoji.front()["group"], "Smileys & Emotion");
        EXPECT_EQ(emoji.front()["subgroup"], "face-smiling");
    }
}

TEST(PackEngineTest, ReadsTheChartVersionFromItsTitle)
{
    // Every case uses the same one-column, one-row chart and changes only what sits before the
    // header row.
    const std::string rows = pictureRow("263a", 1);
    const std::string body = chart({"Appl"}, rows);
    // The start of what chart() produces; the replace below relies on chart() beginning with
    // exactly this text.
    const std::string head = "<!DOCTYPE html>\n<html><head><title>Full Emoji List</title>";
    struct Case {
        std::string title;  // the title element, or a stand-in before the header row
        std::string version;
    };
    // The version is the last vN.N in the title (14.0 wins over 13.0, and the trailing dot is
    // dropped), the tag's letter case does not matter, text after it is ignored, and a title with
    // no such part, "dev16" included, gives an empty version.
    const std::vector<Case> cases = {
        {"<title>Full Emoji List, v16.0</title>", "16.0"},
        {"<title>Full Emoji Modifier Sequences, v15.1 (sample)</title>", "15.1"},
        {"<TITLE>Emoji v13.0, v14.0.</TITLE>", "14.0"},
        {"<title>Full Emoji List</title>", ""},
        {"<title>Revision 5, dev16</title>", ""},
        {"<p>no title</p>", ""},
        // Only a title before the header row counts.
        {"<p></p>", ""},
    };
    Scratch scratch;
    for (const Case& c : cases) {
        std::string text = body;
        // Swaps the fixed head, title included, for one that ends in the case's markup.
        text.replace(0, head.size(), "<!DOCTYPE html>\n<html><head>" + c.title);
        if (c.title == "<p></p>") {
            // Appended after the whole chart, where a versioned title must not count.
            text += "<title>v9.0</title>";
        }
        writeText(scratch.root / "chart.html", text);
        std::vector<Chart> charts = openCharts({scratch.root / "chart.html"});
        EXPECT_EQ(charts.front().version, c.version) << c.title;
        // Reading the title leaves the walk where the rows begin.
        PackRequest request;
        request.columns = {{0, makeFolder(scratch.root / "out")}};
        EXPECT_EQ(writePack(charts, request).columns.front().written, 1u) << c.title;
    }
    // The sample chart's own title is read the same way.
    EXPECT_EQ(openChart(sampleChart).version, "16.0");
}

TEST(PackEngineTest, CountsRowsTheModeLeavesOut)
{
    Scratch scratch;
    // Three rows; Appl has a dash instead of a picture in the last one.
    writeText(scratch.root / "chart.html",
              chart({"Appl", "Goog"}, pictureRow("263a", 2) + pictureRow("1f600", 2) +
                                          row("2764", {"—", img(pictureBytes("2764", 1))})));
    std::vector<Chart> charts = openCharts({scratch.root / "chart.html"});
    PackRequest request;
    request.columns = {{0, makeFolder(scratch.root / "a")}, {1, makeFolder(scratch.root / "g")}};
    const PackReport report = writePack(charts, request);
    // Appl writes one of its two pictured rows and leaves the other out by mode; Goog writes two
    // of its three.
    EXPECT_EQ(report.columns[0].written, 1u);
    EXPECT_EQ(report.columns[0].leftOutByMode, 1u);
    EXPECT_EQ(report.columns[0].withoutPicture, 1u);
    EXPECT_EQ(report.columns[1].written, 2u);
    EXPECT_EQ(report.columns[1].withoutPicture, 0u);
    // reportText is the German summary, with the column title and the folder's full path.
    const std::string text = reportText(report);
    EXPECT_NE(
        text.find("Appl: 1 Bilder nach " + fullPathText(scratch.root / "a") + " geschrieben."),
        std::string::npos)
        << text;
    // reportJson carries the same counters in machine form, plus ok for the whole run.
    const nlohmann::json parsed = nlohmann::json::parse(reportJson(report));
    EXPECT_EQ(parsed["ok"], true);
    EXPECT_EQ(parsed["columns"][0]["leftOutByMode"], 1);
    EXPECT_EQ(parsed["columns"][1]["title"], "Goog");
}

TEST(PackEngineTest, RefusesALaterChartWithOtherTitlesBeforeWriting)
{
    Scratch scratch;
    // Same titles as the list page but in another order, which counts as different titles.
    writeText(scratch.root / "other.html", chart({"Goog", "Appl"}, pictureRow("1f600", 2)));
    std::vector<Chart> charts = openCharts({listPage, scratch.root / "other.html"});
    PackRequest request;
    request.columns = {{0, makeFolder(scratch.root / "out")}};
    try {
        writePack(charts, request);
        ADD_FAILURE() << "accepted";
    } catch (const PictorelError& error) {
        const std::string message = error.what();
        // The message names both title lists and the path of the chart that does not match.
        EXPECT_NE(message.find("(Goog, Appl)"), std::string::npos) << message;
        EXPECT_NE(message.find("(Goog, Twtr)"), std::string::npos) << message;
        EXPECT_NE(message.find(fullPathText(scratch.root / "other.html")), std::string::npos);
    }
    // The refusal comes before any file is written, even for the first chart.
    EXPECT_TRUE(fs::is_empty(scratch.root / "out"));
}

// Every file below the folder with its bytes, the root's path in the
// Mattermost file replaced so that packs in different places compare.
std::map<std::string, std::string> contents(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            std::string bytes = readAll(entry.path());
            // Replaces each occurrence of the root's path, so absolute paths written into files
            // compare equal across folders.
            for (std::size_t at; (at = bytes.find(root.string())) != std::string::npos;) {
                bytes.replace(at, root.string().size(), "ROOT");
            }
            // Keys are relative to root, so packs in different folders give equal maps, and size
            // folders and column folders show up as prefixes.
            files[fs::relative(entry.path(), root).string()] = bytes;
        }
    }
    return files;
}

// One writePack over every column must give each column's folder what a writePack for that column
// alone gives, and a plain request must match exportEmojiPack for the same column.
TEST(PackEngineTest, OneWalkWritesWhatOneExportPerColumnWrites)
{
    Scratch scratch;
    std::vector<Chart> charts = openCharts({sampleChart});
    const std::size_t columns = charts.front().titles.size();
    // At least two columns, so the combined run really has neighbours to differ from.
    ASSERT_GE(columns, 2u);
    PackRequest together;
    together.ucs4 = true;
    together.formats = everyFormat;
    together.aliases = true;
    for (std::size_t k = 0; k < columns; ++k) {
        together.columns.push_back({k, makeFolder(scratch.root / "together" / std::to_string(k))});
    }
    writePack(charts, together);
    for (std::size_t k = 0; k < columns; ++k) {
        // alone copies every option and replaces only the column list.
        PackRequest alone = together;
        alone.columns = {{k, makeFolder(scratch.root / "alone" / std::to_string(k))}};
        writePack(charts, alone);

        // Without options the window's export writes the same.
        const fs::path window = makeFolder(scratch.root / "window" / std::to_string(k));
        ExportSettings settings;
        settings.columnIndex = static_cast<std::int32_t>(k);
        settings.ucs4 = true;
        settings.outputFolder = window;
        exportEmojiPack(charts.front(), settings);
        PackRequest plain;
        plain.ucs4 = true;
        plain.columns = {{k, makeFolder(scratch.root / "plain" / std::to_string(k))}};
        writePack(charts, plain);
        // The plain request and the window export are given only ucs4, so any difference comes
        // from the writers themselves.
        EXPECT_EQ(contents(scratch.root / "plain" / std::to_string(k)), contents(window));
    }
    // Keys carry the column subfolder, so each column is compared with its own lone run.
    EXPECT_EQ(contents(scratch.root / "together"), contents(scratch.root / "alone"));
}

TEST(PackEngineTest, AColumnsShortcodesDoNotDependOnTheColumnsBesideIt)
{
    // Two rows share a name; the first has a picture in column B only.
    const auto named = [](std::string anchor, std::vector<std::string> cells) {
        std::string text = row(anchor, cells);
        return text.insert(text.size() - 6, "<td class='name'>face</td>");
    };
    Scratch scratch;
    const fs::path file = scratch.write(
        "chart.html", chart({"A", "B"}, named("1f637", {"\u2014", img(pictureBytes("1f637", 1))}) +
                                            named("1f600", {img(pictureBytes("1f600", 0)),
                                                            img(pictureBytes("1f600", 1))})));
    std::vector<Chart> charts = openCharts({file});
    std::map<std::string, std::string> shortcodes;
    // Column A alone, A beside B, and B asked for before A.
    for (const auto& [label, columns] :
         std::vector<std::pair<std::string, std::vector<std::size_t>>>{
             {"alone", {0}}, {"together", {0, 1}}, {"after", {1, 0}}}) {
        PackRequest request;
        request.ucs4 = true;
        request.formats = {PackFormat::Json};
        for (const std::size_t k : columns) {
            request.columns.push_back({k, makeFolder(scratch.root / label / std::to_string(k))});
        }
        writePack(charts, request);
        const nlohmann::json a =
            nlohmann::json::parse(readAll(scratch.root / label / "0/emoji.json"));
        // A has a picture only in the second row, so its emoji.json holds one entry.
        ASSERT_EQ(a.size(), 1u) << label;
        shortcodes[label] = a[0].at("shortcode");
    }
    // face is the name of two chart rows, so A's single entry gets its anchor as a suffix even
    // when A is written alone and the other face row is never written for it.
    EXPECT_EQ(shortcodes["alone"], "face_1f600");
    EXPECT_EQ(shortcodes["together"], "face_1f600");
    EXPECT_EQ(shortcodes["after"], "face_1f600");
}

TEST(PackEngineTest, APictureMattermostCannotHoldIsNamedAndTheRestWritten)
{
    PICTOREL_SKIP_ON_WINDOWS(
        "no file name holds a control character, so the picture itself is "
        "refused before the archive");
    // A control character after the anchor's code points stays in its file
    // name, which the ZIP library refuses.
    Scratch scratch;
    const fs::path file = scratch.write(
        "chart.html", chart({"A"}, pictureRow("1f600\x01", 1) + pictureRow("263a", 1)));
    std::vector<Chart> charts = openCharts({file});
    PackRequest request;
    request.ucs4 = true;
    request.formats = {PackFormat::Mattermost, PackFormat::Json};
    request.columns = {{0, makeFolder(scratch.root / "A")}};
    PackReport report;
    // The bad name costs only its own archive entry: the archive and emoji.json are still written,
    // and one note names the file.
    ASSERT_NO_THROW(report = writePack(charts, request));
    EXPECT_TRUE(fs::exists(scratch.root / "A/mattermost.zip"));
    EXPECT_TRUE(fs::exists(scratch.root / "A/emoji.json"));
    ASSERT_EQ(report.columns.size(), 1u);
    const std::vector<std::string>& notes = report.columns[0].notes;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("1f600\x01.png"), std::string::npos) << notes[0];
    const std::string archive = readAll(scratch.root / "A/mattermost.zip");
    // ZIP stores entry names as plain bytes, so searching the raw archive finds which pictures
    // went in.
    EXPECT_NE(archive.find("data/263a.png"), std::string::npos);
    EXPECT_EQ(archive.find("data/1f600"), std::string::npos);
}

TEST(PackEngineTest, ColumnsBeyondTheFoldersOfOneWalkGoIntoAnother)
{
    // More folders than one walk keeps open: the progress counts every
    // column throughout, and the reports keep the order asked for.
    Scratch scratch;
    // 300 columns, taken here to exceed what one walk keeps open.
    constexpr std::size_t columns = 300;
    std::vector<std::string> titles;
    for (std::size_t k = 0; k < columns; ++k) {
        titles.push_back("V" + std::to_string(k));
    }
    const int cells = static_cast<int>(columns);
    writeText(scratch.root / "chart.html",
              chart(titles, pictureRow("263a", cells) + pictureRow("2764", cells)));
    std::vector<Chart> charts = openCharts({scratch.root / "chart.html"});
    PackRequest request;
    // Columns are requested from 299 down to 0, so the report's order can be told apart from the
    // chart's.
    for (std::size_t k = columns; k-- > 0;) {
        request.columns.push_back({k, makeFolder(scratch.root / "out" / titles[k])});
    }
    std::vector<std::size_t> last;
    // Keeps only the last progress call, whose per-column picture counts must all have reached 2.
    request.progress = [&](const PackProgress& progress) { last = progress.pictures; };
    const PackReport report = writePack(charts, request);
    ASSERT_EQ(report.columns.size(), columns);
    for (std::size_t c = 0; c < columns; ++c) {
        EXPECT_EQ(report.columns[c].index, columns - 1 - c);
        EXPECT_EQ(report.columns[c].written, 2u);
    }
    EXPECT_EQ(last, std::vector<std::size_t>(columns, 2));
    // Samples every 37th column (0, 37, ..., 296); pictureBytes is keyed by column index, so each
    // folder must hold its own column's picture.
    for (std::size_t k = 0; k < columns; k += 37) {
        const fs::path folder = scratch.root / "out" / titles[k];
        EXPECT_EQ(mappingFiles(folder), (std::vector<std::string>{"263a.png", "2764.png"}));
        EXPECT_EQ(readAll(folder / "2764.png"), pictureBytes("2764", static_cast<int>(k)));
    }
}

TEST(PackEngineTest, ARepeatedAnchorKeepsEachLineWhicheverOptionsAreSpelledOut)
{
    Scratch scratch;
    writeText(scratch.root / "chart.html",
              chart({"Appl"}, pictureRow("263a", 1) + pictureRow("2600", 1) +
                                  row("263a", {img(pictureBytes("263a", 0, 'b'))})));
    std::vector<Chart> charts = openCharts({scratch.root / "chart.html"});
    const fs::path window = makeFolder(scratch.root / "window");
    ExportSettings settings;
    settings.columnIndex = 0;
    settings.outputFolder = window;
    // Three lines are counted, and 263a.png ends up holding the later row's bytes.
    EXPECT_EQ(exportEmojiPack(charts.front(), settings), 3u);
    EXPECT_EQ(mappingFiles(window), (std::vector<std::string>{"263a.png", "2600.png", "263a.png"}));
    EXPECT_EQ(readAll(window / "263a.png"), pictureBytes("263a", 0, 'b'));

    PackRequest plain;
    plain.columns = {{0, makeFolder(scratch.root / "plain")}};
    // spelledOut sets options explicitly (all skin tones, only emoticons.txt, no aliases), and its
    // output must still match the plain request and the window export.
    PackRequest spelledOut = plain;
    spelledOut.columns = {{0, makeFolder(scratch.root / "spelled")}};
    spelledOut.skinTones = SkinTones::All;
    spelledOut.formats = {PackFormat::Emoticons};
    spelledOut.aliases = false;
    for (const PackRequest& request : {plain, spelledOut}) {
        const PackReport report = writePack(charts, request);
        EXPECT_EQ(contents(request.columns.front().folder), contents(window));
        // Two files for three lines: the repeated anchor's file is written twice and counted once
        // in writtenTwice.
        EXPECT_EQ(report.columns.front().written, 2u);
        EXPECT_EQ(report.columns.front().writtenTwice, 1u);
    }
}

TEST(PackEngineTest, ReportJsonIsUtf8WhateverTheFolderIsNamed)
{
    PackReport report;
    ColumnReport column;
    // A lone \xC3 is not valid UTF-8 and must come out as U+FFFD.
    column.title = "Goog\xC3";
    const fs::path parent = fs::absolute("/tmp").lexically_normal();
    // undecodablePath builds a folder name whose middle does not decode; the JSON shows it as two
    // replacement characters with the quotes kept.
    column.folder = undecodablePath(parent, "pack-", "-\"quoted\"");
    column.failed.push_back({"1f600\x80.png",
                             "Die Bilddaten sind besch\xC3\xA4"
                             "digt."});
    // A newline in a note must come back unchanged after JSON escaping.
    column.notes.push_back("line\nbreak");
    report.columns.push_back(column);
    const std::string text = reportJson(report);
    const nlohmann::json parsed = nlohmann::json::parse(text);
    const auto& first = parsed["columns"][0];
    EXPECT_EQ(first["title"], "Goog\uFFFD");
    EXPECT_EQ(first["folder"], pathToUtf8(parent / pathFromUtf8("pack-\uFFFD\uFFFD-\"quoted\"")));
    EXPECT_EQ(first["failed"][0]["file"], "1f600\uFFFD.png");
    EXPECT_EQ(first["failed"][0]["reason"],
              "Die Bilddaten sind besch\u00E4"
              "digt.");
    EXPECT_EQ(first["notes"][0], "line\nbreak");
}

// The file names each index file of the folder refers to, one per reference.
std::map<std::string, std::vector<std::string>> references(const fs::path& folder)
{
    std::map<std::string, std::vector<std::string>> refs;
    refs["emoticons.txt"] = mappingFiles(folder);
    // Pidgin's theme lists pictures only in the lines after [default], each name ending at the
    // first tab.
    std::istringstream theme(readAll(folder / "theme"));
    bool inDefault = false;
    for (std::string line; std::getline(theme, line);) {
        if (inDefault && !line.empty()) {
            // "! " hides a picture from Pidgin's picker only.
            const std::size_t start = line.starts_with("! ") ? 2 : 0;
            refs["theme"].push_back(line.substr(start, line.find('\t') - start));
        }
        // The flag is set after the check, so the [default] line itself is not read as a picture.
        inDefault = inDefault || line == "[default]";
    }
    const XmlDoc psi = parseXml(readAll(folder / "icondef.xml"));
    // In Psi's icondef.xml, each icon's object children hold the picture's file name.
    for (const xmlNode* icon : childElements(xmlDocGetRootElement(psi.get()))) {
        for (const xmlNode* child : childElements(icon)) {
            if (tagOf(child) == "object") {
                refs["icondef.xml"].push_back(textOf(child));
            }
        }
    }
    const XmlDoc plist = parseXml(readAll(folder / "Emoticons.plist"));
    // The plist's first element is turned into JSON; the keys of its Emoticons dictionary are the
    // file names.
    const nlohmann::ordered_json adium =
        plistValue(childElements(xmlDocGetRootElement(plist.get())).front());
    for (const auto& [file, value] : adium["Emoticons"].items()) {
        refs["Emoticons.plist"].push_back(file);
    }
    // mattermost.zip is only checked to exist; its entries are not read here.
    EXPECT_TRUE(fs::exists(folder / "mattermost.zip"));
    for (const auto& entry : nlohmann::json::parse(readAll(folder / "emoji.json"))) {
        refs["emoji.json"].push_back(entry["file"]);
    }
    const std::string page = readAll(folder / "index.html");
    // NOERROR and NONET keep libxml2 from reporting errors and from reaching the network while it
    // parses the pack's index page.
    htmlDocPtr html = htmlReadMemory(page.data(), static_cast<int>(page.size()), "index.html",
                                     "UTF-8", HTML_PARSE_NOERROR | HTML_PARSE_NONET);
    // A depth-first walk with an explicit stack collects every img's src in no set order; the
    // caller sorts.
    std::vector<const xmlNode*> pending{xmlDocGetRootElement(html)};
    while (!pending.empty()) {
        const xmlNode* node = pending.back();
        pending.pop_back();
        if (tagOf(node) == "img") {
            refs["index.html"].push_back(attributeOf(node, "src"));
        }
        for (const xmlNode* child : childElements(node)) {
            pending.push_back(child);
        }
    }
    // The HTML document is not held by an XmlDoc, so it is freed here by hand.
    xmlFreeDoc(html);
    return refs;
}

TEST(PackEngineTest, EveryIndexFileReferencesEveryPictureOnce)
{
    Scratch scratch;
    std::vector<Chart> charts = openCharts({listPage, modifiersPage});
    PackRequest request;
    // Goog's folder ends in .AdiumEmoticonset and gets no note; Twtr's does not, and gets exactly
    // one note naming the suffix.
    request.columns = {{0, makeFolder(scratch.root / "Goog.AdiumEmoticonset")},
                       {1, makeFolder(scratch.root / "Twtr")}};
    request.ucs4 = true;
    request.formats = everyFormat;
    request.aliases = true;
    const PackReport report = writePack(charts, request);
    EXPECT_TRUE(report.columns[0].notes.empty());
    ASSERT_EQ(report.columns[1].notes.size(), 1u);
    EXPECT_NE(report.columns[1].notes[0].find(".AdiumEmoticonset"), std::string::npos);
    for (const ColumnRequest& column : request.columns) {
        std::vector<std::string> pictures = pictureFiles(column.folder);
        // Pidgin's theme brings its icon.
        std::erase(pictures, "icon.png");
        // report.columns is indexed by column.index, which matches its position because columns 0
        // and 1 are requested in that order.
        EXPECT_EQ(pictures.size(), report.columns[column.index].written);
        for (auto [file, referenced] : references(column.folder)) {
            SCOPED_TRACE(file);
            std::sort(referenced.begin(), referenced.end());
            if (file == "emoticons.txt") {
                // Alias lines repeat their picture's name, and so does a row
                // repeating an earlier row's anchor.
                referenced.erase(std::unique(referenced.begin(), referenced.end()),
                                 referenced.end());
            }
            // Apart from emoticons.txt, every index file must name each picture exactly once, so
            // no duplicates are removed.
            EXPECT_EQ(referenced, pictures);
        }
        // Alias lines follow their picture's own line.
        const std::string mapping = readAll(column.folder / "emoticons.txt");
        // Checks 1f600's picture line, its alias line and then 263a's line as one run of text with
        // \r\n endings.
        EXPECT_NE(mapping.find("1f600.png = \"\U0001F600\"\r\n1f600.png = \":grinning_face:\"\r\n"
                               "263a.png = \"\u263A\"\r\n"),
                  std::string::npos);
    }
}

std::string pngOfSide(int side)
{
    RgbaImage image;
    image.width = side;
    image.height = side;
    // Four bytes per pixel, every byte 0x80; side is widened before multiplying.
    image.pixels.assign(static_cast<std::size_t>(side) * side * 4, 0x80);
    std::vector<std::uint8_t> png;
    // A failure to encode fails the calling test, though the bytes are still returned.
    EXPECT_EQ(encodePng(image, png), PictureFailure::None);
    return {png.begin(), png.end()};
}

TEST(PackEngineTest, WritesEverySizeAndLeavesOutWhatCannotBeDecoded)
{
    Scratch scratch;
    // Starts like a PNG but is not one, so decoding it fails.
    const std::string broken = std::string("\x89PNG\r\n\x1a\n", 8) + "not a picture";
    writeText(scratch.root / "chart.html",
              chart({"Appl", "Goog"}, row("1f600", {img(pngOfSide(72)), img(pngOfSide(64))}) +
                                          row("263a", {img(broken), img(pngOfSide(20))}) +
                                          row("2764", {img(pngOfSide(40)), "—"})));
    std::vector<Chart> charts = openCharts({scratch.root / "chart.html"});
    PackRequest request;
    request.columns = {{0, makeFolder(scratch.root / "Appl")},
                       {1, makeFolder(scratch.root / "Goog")}};
    request.ucs4 = true;
    // Asks for 16 and 32 pixel copies, each written into a subfolder named after its size.
    request.sizes = {16, 32};
    request.workers = 3;
    const PackReport report = writePack(charts, request);

    // Only Appl's 263a fails; Appl still writes 1f600 and 2764, and Goog writes 1f600 and 263a
    // while its dash cell has no picture.
    ASSERT_EQ(report.failedCount(), 1u);
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(report.columns[0].failed.front().fileName, "263a.png");
    EXPECT_EQ(report.columns[0].written, 2u);
    EXPECT_EQ(report.columns[1].written, 2u);
    EXPECT_NE(reportText(report).find("Appl: Bild 263a.png"), std::string::npos);
    EXPECT_EQ(failureSummary(report), "1 Bild konnte nicht umgewandelt werden.");
    // Each size folder has its own pictures and mapping, scaled to exactly size by size whatever
    // the source (72, 64, 40 or 20 pixels here).
    for (const int size : {16, 32}) {
        const fs::path folder = scratch.root / "Appl" / std::to_string(size);
        EXPECT_EQ(pictureFiles(folder), (std::vector<std::string>{"1f600.png", "2764.png"}));
        EXPECT_EQ(mappingFiles(folder), (std::vector<std::string>{"1f600.png", "2764.png"}));
        for (const std::string& file : pictureFiles(folder)) {
            const std::string bytes = readAll(folder / file);
            RgbaImage image;
            ASSERT_EQ(
                decodePicture({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                              image),
                PictureFailure::None);
            EXPECT_EQ(detectPictureFormat(
                          {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}),
                      PictureFormat::Png);
            EXPECT_EQ(image.width, size);
            EXPECT_EQ(image.height, size);
        }
    }
    // Goog's 20-pixel picture is scaled up to 32 as well.
    EXPECT_EQ(pictureFiles(scratch.root / "Goog/32"),
              (std::vector<std::string>{"1f600.png", "263a.png"}));
}

TEST(PackEngineTest, APicturesTextGivesTheSameBytesHoweverTheChartSpellsIt)
{
    const std::string prefix = "data:image/png;base64,";
    const auto spelled = [&](std::string_view anchor, int variant) {
        const std::string text = base64(pictureBytes(anchor, 0));
        switch (variant) {
            case 0:
                return prefix + text;
            case 1:  // a reference for its first symbol
                // The first base64 character written as a decimal character reference, which must
                // be resolved before decoding.
                return prefix + "&#" + std::to_string(static_cast<int>(text[0])) + ";" +
                       text.substr(1);
            case 2:  // a line break in the middle
                return prefix + text.substr(0, 5) + "\r\n" + text.substr(5);
            case 3:  // padding in the middle, skipped like any foreign byte
                return prefix + text.substr(0, 6) + "=" + text.substr(6);
            case 4:  // another spelling of the first 22 units
                return "DATA:image/png;base64," + text;
            default:  // a character beyond ASCII, skipped
                return prefix + text.substr(0, 7) + "\u00E9" + text.substr(7);
        }
    };
    // Six anchors, each taking the spelling variant of its position, so index 5 takes the default
    // case.
    const std::vector<std::string> anchors = {"263a", "2764", "1f600", "1f601", "1f602", "1f603"};
    std::string rows;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        rows += row(anchors[i], {"<img alt='x' class='imga' src='" +
                                 spelled(anchors[i], static_cast<int>(i)) + "'>"});
    }
    Scratch scratch;
    writeText(scratch.root / "chart.html", chart({"Appl"}, rows));
    std::vector<Chart> charts = openCharts({scratch.root / "chart.html"});
    PackRequest request;
    request.columns = {{0, makeFolder(scratch.root / "a")}};
    request.ucs4 = true;
    // Every spelling must decode to exactly the bytes it was made from.
    EXPECT_EQ(writePack(charts, request).columns[0].written, anchors.size());
    for (const std::string& anchor : anchors) {
        EXPECT_EQ(readAll(scratch.root / "a" / (anchor + ".png")), pictureBytes(anchor, 0))
            << anchor;
    }
}

TEST(PackEngineTest, RefusesSizesOutsideTheRange)
{
    Scratch scratch;
    std::vector<Chart> charts = openCharts({listPage});
    // 15 and 513 lie outside the accepted range; either one, beside a valid 32, makes writePack
    // throw.
    for (const int size : {15, 513}) {
        PackRequest request;
        request.columns = {{0, makeFolder(scratch.root / "out")}};
        request.sizes = {32, size};
        EXPECT_THROW(writePack(charts, request), PictorelError) << size;
    }
    // The refusal comes before anything is written.
    EXPECT_TRUE(fs::is_empty(scratch.root / "out"));
}

// Each bad row is named and left out; the rows after it and emoticons.txt
// are written as if it were not there.
TEST(PackEngineTest, LeavesOutARowItsNameOrTextCannotCarry)
{
    // 300 zeros before the code point give a name too long to be carried.
    const std::string longName = std::string(300, '0') + "1f609";
    // Each row is bad in one way: its anchor, a reference in its text, its length, or, for 2640, a
    // src that holds no picture data.
    const struct {
        std::string anchor;
        std::string cell;
    } cases[] = {
        {"22", img(pictureBytes("22", 0))},        {"a", img(pictureBytes("a", 0))},
        {"d_a", img(pictureBytes("d_a", 0))},      {"&quot;263a", img(pictureBytes("q", 0))},
        {"2639&#10;", img(pictureBytes("lf", 0))}, {"263a&#0;", img(pictureBytes("nul", 0))},
        {longName, img(pictureBytes("long", 0))},  {"2640", "<img alt='x' class='imga' src='x'>"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.anchor);
        Scratch scratch;
        writeText(scratch.root / "chart.html",
                  chart({"Appl"}, row(bad.anchor, {bad.cell}) + pictureRow("1f600", 1)));
        std::vector<Chart> charts = openCharts({scratch.root / "chart.html"});
        PackRequest request;
        request.ucs4 = true;
        request.columns = {{0, makeFolder(scratch.root / "a")}};
        const PackReport report = writePack(charts, request);
        ASSERT_EQ(report.columns[0].failed.size(), 1u);
        EXPECT_EQ(report.columns[0].written, 1u);
        // emoticons.txt is exactly the byte order mark plus the good row's line.
        EXPECT_EQ(readAll(scratch.root / "a" / "emoticons.txt"),
                  "\xEF\xBB\xBF"
                  "1f600.png = \"\xF0\x9F\x98\x80\"\r\n");
        // tree shows nothing else was left in the folder, not even a partial file for the bad row.
        EXPECT_EQ(tree(scratch.root / "a"), (std::set<std::string>{"1f600.png", "emoticons.txt"}));
    }
}

// Where the file system ignores case, "1F600.png" after "1f600.png" is that
// file again: as for a repeated anchor, the later picture replaces it, and
// the file keeps its first name. Elsewhere they are two files.
TEST(PackEngineTest, NamesThatDifferInCaseAreOneFileWhereTheSystemIgnoresCase)
{
    Scratch scratch;
    const std::string later = pngOfSide(30);
    writeText(scratch.root / "chart.html",
              chart({"Appl"}, row("1f600", {img(pngOfSide(20))}) + row("1F600", {img(later)})));
    std::vector<Chart> charts = openCharts({scratch.root / "chart.html"});
    // fileNameKey tells whether this system folds case, so each system has one expected outcome.
    const bool oneFile = fileNameKey("1f600.png") == fileNameKey("1F600.png");
    for (const std::vector<int>& sizes : {std::vector<int>{}, std::vector<int>{16}}) {
        SCOPED_TRACE(sizes.size());
        const fs::path out = makeFolder(scratch.root / ("out" + std::to_string(sizes.size())));
        PackRequest request;
        request.columns = {{0, out}};
        request.ucs4 = true;
        request.sizes = sizes;
        const PackReport report = writePack(charts, request);
        // Both lines keep their own spelling whatever the system does.
        EXPECT_EQ(mappingFiles(out), (std::vector<std::string>{"1f600.png", "1F600.png"}));
        EXPECT_EQ(report.columns.front().written, oneFile ? 1u : 2u);
        EXPECT_EQ(report.columns.front().writtenTwice, oneFile ? 1u : 0u);
        const std::vector<std::string> files =
            oneFile ? std::vector<std::string>{"1f600.png"}
                    : std::vector<std::string>{"1F600.png", "1f600.png"};
        EXPECT_EQ(pictureFiles(out), files);
        if (sizes.empty()) {
            // Only the originals are compared: the later 30-pixel picture wins, and on a
            // case-folding system it sits under the first name.
            EXPECT_EQ(readAll(out / (oneFile ? "1f600.png" : "1F600.png")), later);
        }
    }
}

// Exporting again over a finished pack keeps every unchanged file as it
// was; a picture that changed is replaced.
TEST(PackEngineTest, ExportingAgainLeavesUnchangedFilesAlone)
{
    Scratch scratch;
    const fs::path file = scratch.root / "chart.html";
    writeText(file, chart({"Appl"}, pictureRow("263a", 1) + pictureRow("2639", 1)));
    // Maps each file name to its fileIdentity, which must be nonzero; equal values before and
    // after a run mean the file was left in place.
    const auto inodes = [&] {
        std::map<std::string, std::uint64_t> found;
        for (const auto& entry : fs::directory_iterator(scratch.root / "a")) {
            found[entry.path().filename().string()] = fileIdentity(entry.path());
            EXPECT_NE(found[entry.path().filename().string()], 0u);
        }
        return found;
    };
    // With one worker and with two, a second run over the same chart must leave every file
    // untouched.
    for (const unsigned workers : {1u, 2u}) {
        SCOPED_TRACE(workers);
        PackRequest request;
        request.workers = workers;
        request.columns = {{0, makeFolder(scratch.root / "a")}};
        std::vector<Chart> charts = openCharts({file});
        writePack(charts, request);
        const auto before = inodes();
        charts = openCharts({file});
        writePack(charts, request);
        EXPECT_EQ(inodes(), before);
    }
    // Changes only 2639's bytes.
    writeText(file, chart({"Appl"}, pictureRow("263a", 1) +
                                        row("2639", {img(pictureBytes("2639", 0, 'b'))})));
    const auto before = inodes();
    PackRequest request;
    request.columns = {{0, makeFolder(scratch.root / "a")}};
    std::vector<Chart> charts = openCharts({file});
    writePack(charts, request);
    const auto after = inodes();
    // The unchanged picture keeps its identity, while the changed one is a new file holding the
    // new bytes.
    EXPECT_EQ(after.at("263a.png"), before.at("263a.png"));
    EXPECT_NE(after.at("2639.png"), before.at("2639.png"));
    EXPECT_EQ(readAll(scratch.root / "a" / "2639.png"), pictureBytes("2639", 0, 'b'));
}

TEST(PackEngineTest, AFileThatCannotTakeItsNameIsOneRow)
{
    // Each planted thing costs its own file alone: it is named in the report
    // and stays as it was, the rest of the pack is written. A pipe must not
    // be waited on.
    enum class Plant { Folder, Pipe };
    // A folder with content, or a pipe, planted where a picture or emoticons.txt should go.
    const struct {
        Plant plant;
        const char* name;
    } cases[] = {{Plant::Folder, "2639.png"},
                 {Plant::Pipe, "2639.png"},
                 {Plant::Folder, "263a.png"},
                 {Plant::Folder, "emoticons.txt"}};
    Scratch scratch;
    const fs::path file = scratch.root / "chart.html";
    writeText(file, chart({"Appl"},
                          pictureRow("263a", 1) + pictureRow("2639", 1) + pictureRow("1f600", 1)));
    for (const auto& c : cases) {
        for (const unsigned workers : {1u, 2u}) {
            SCOPED_TRACE(std::string(c.name) + (c.plant == Plant::Pipe ? " pipe" : " folder") +
                         " workers " + std::to_string(workers));
            const fs::path out = scratch.root / "out";
            // Each case starts from an empty out folder, so earlier plants do not linger.
            fs::remove_all(out);
            makeFolder(out);
            if (c.plant == Plant::Folder) {
                // The child folder makes the planted folder non-empty; the test then checks that
                // it is still there.
                makeFolder(out / c.name / "inside");
            } else if (!makeNamedPipe(out / c.name)) {
                continue;
            }
            PackRequest request;
            request.ucs4 = true;
            request.workers = workers;
            request.columns = {{0, out}};
            std::vector<Chart> charts = openCharts({file});
            const PackReport report = writePack(charts, request);

            ASSERT_EQ(report.columns.size(), 1u);
            const ColumnReport& column = report.columns.front();
            ASSERT_EQ(column.failed.size(), 1u);
            EXPECT_EQ(column.failed.front().fileName, c.name);
            // The reason names the blocked file's full path.
            EXPECT_NE(column.failed.front().reason.find(fullPathText(out / c.name)),
                      std::string::npos);
            const bool picture = fs::path(c.name).extension() == ".png";
            // A blocked picture leaves 2 of the 3 pictures written; a blocked emoticons.txt leaves
            // all 3 written.
            EXPECT_EQ(column.written, picture ? 2u : 3u);
            EXPECT_EQ(c.plant == Plant::Folder, fs::is_directory(out / c.name / "inside"));
            for (const char* anchor : {"263a", "2639", "1f600"}) {
                const std::string name = std::string(anchor) + ".png";
                if (name != c.name) {
                    EXPECT_EQ(readAll(out / name), pictureBytes(anchor, 0));
                }
            }
            // The blocked picture gets no line in emoticons.txt, while the other two do.
            if (picture) {
                const std::vector<std::string> lines = mappingFiles(out);
                EXPECT_EQ(lines.size(), 2u);
                EXPECT_EQ(std::count(lines.begin(), lines.end(), c.name), 0);
            }
        }
    }
}

TEST(PackEngineTest, ColumnsBeyondTheOpenFileLimitGoIntoFurtherWalks)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows: no limit on open handles to lower";
#else
    // More columns than the process may hold folders open: every column
    // still gets its picture.
    constexpr int columns = 150;
    std::vector<std::string> titles;
    for (int k = 0; k < columns; ++k) {
        titles.push_back("V" + std::to_string(k));
    }
    Scratch scratch;
    const fs::path file = scratch.root / "chart.html";
    writeText(file, chart(titles, pictureRow("263a", columns)));
    PackRequest request;
    for (int k = 0; k < columns; ++k) {
        request.columns.push_back(
            {static_cast<std::size_t>(k), makeFolder(scratch.root / std::to_string(k))});
    }
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    // 128 open files for both the soft and the hard limit, fewer than the 150 column folders.
    lowered.rlim_cur = 128;
    lowered.rlim_max = 128;
    // A child process keeps the lowered hard limit to itself.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports only through its exit status and uses no gtest assertions.
    if (child == 0) {
        bool ok = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
        // Any exception becomes exit status 1 instead of escaping into the child's copy of the
        // test run.
        try {
            std::vector<Chart> charts = openCharts({file});
            const PackReport report = writePack(charts, request);
            ok = ok && report.ok();
        } catch (...) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A clean exit means setrlimit worked and the pack was written without failures.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The files are checked in the parent, under its own limit.
    for (int k = 0; k < columns; ++k) {
        EXPECT_EQ(readAll(scratch.root / std::to_string(k) / "263a.png"), pictureBytes("263a", k));
    }
#endif
}

}  // namespace
}  // namespace pictorel
