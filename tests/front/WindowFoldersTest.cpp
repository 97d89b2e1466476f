/*
 * Tests how the window decides where to read the chart and where to write the pack.
 * chooseWindowFolders is checked as a pure function over a table of FolderFacts. windowFolders,
 * canWriteIn and isInstalledProgramFolder are then run against the real file system inside a
 * Scratch folder. exportEmojiPack is checked for making its output folder only when
 * createOutputFolder is set. downloadedChart is checked for picking a saved chart from a downloads
 * folder by its ending, its content and its age.
 */
#include "front/WindowFolders.h"

#include <chrono>

#include "front/WindowExport.h"
#include "platform/Errors.h"
#include "platform/FolderAccess.h"
#include "platform/ProgramPath.h"
#include "tests/support/ChartBuilder.h"
#include "tests/support/Scratch.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

TEST(WindowFoldersTest, PortableBesideTheProgramInstalledInTheWorkingFolder)
{
    const fs::path program = "/opt/pictorel";
    const fs::path charts = "/home/u/charts";
    const fs::path home = "/home/u";
    // Each row holds a name for SCOPED_TRACE, the facts passed in and the full expected result.
    // The two portable rows keep the bare chart name and write to program/emoticons without
    // creating it. The root row differs from the first row only in the second flag, and it gets
    // the working folder instead. A working folder of "/" or "", or a false last flag outside the
    // portable rows, falls back to home. An empty program folder falls back to the working folder.
    const struct {
        const char* name;
        FolderFacts facts;
        WindowFolders expected;
    } cases[] = {
        {"portable copy",
         {program, true, false, charts, true, home},
         {"full-emoji-list.html", program / "emoticons", false}},
        {"portable copy started from the desktop",
         {program, true, false, "/", false, home},
         {"full-emoji-list.html", program / "emoticons", false}},
        {"installed, started in a folder",
         {program, false, true, charts, true, home},
         {charts / "full-emoji-list.html", charts / "emoticons", true}},
        {"installed, started by root, who may write there",
         {program, true, true, charts, true, home},
         {charts / "full-emoji-list.html", charts / "emoticons", true}},
        {"installed, started from the desktop",
         {program, false, true, "/", true, home},
         {home / "full-emoji-list.html", home / "emoticons", true}},
        {"installed, current folder not writable",
         {program, false, false, charts, false, home},
         {home / "full-emoji-list.html", home / "emoticons", true}},
        {"installed, current folder unknown",
         {program, false, true, "", false, home},
         {home / "full-emoji-list.html", home / "emoticons", true}},
        {"program folder unknown",
         {"", true, false, charts, true, home},
         {charts / "full-emoji-list.html", charts / "emoticons", true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowFolders folders = chooseWindowFolders(c.facts);
        EXPECT_EQ(folders.chartFile, c.expected.chartFile);
        EXPECT_EQ(folders.outputFolder, c.expected.outputFolder);
        EXPECT_EQ(folders.createOutputFolder, c.expected.createOutputFolder);
    }
}

TEST(WindowFoldersTest, TheSystemsFactsAreAsked)
{
    Scratch scratch;
    // canWriteIn answers false, rather than failing, for a missing folder and for an empty path.
    EXPECT_TRUE(canWriteIn(scratch.root));
    EXPECT_FALSE(canWriteIn(scratch.root / "missing"));
    EXPECT_FALSE(canWriteIn(""));
    // This check runs only where permissions really lock a folder: a folder without the owner's
    // write bit must count as not writable.
    if (permissionsLockFolders()) {
        fs::create_directory(scratch.root / "locked");
        fs::permissions(scratch.root / "locked", fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_FALSE(canWriteIn(scratch.root / "locked"));
    }

    // The tests run from the build, whose folders the builder may write.
    const WindowFolders folders = windowFolders(scratch.root);
    EXPECT_EQ(folders.chartFile, "full-emoji-list.html");
    // Although Scratch.root is given as the working folder, the result is the portable one: the
    // bare chart name, beside the test program, with nothing to create.
    EXPECT_EQ(folders.outputFolder, programPath().parent_path() / "emoticons");
    EXPECT_FALSE(folders.createOutputFolder);
}

// Installed under any prefix: the programs' folder beside the desktop entry
// that an installation puts there; a folder without it is a portable copy.
TEST(WindowFoldersTest, AnInstallationIsKnownByItsPrefixNotByItsPath)
{
    Scratch scratch;
    // Checking before the desktop entry is written shows that bin alone is not an installation,
    // for a system prefix and a user prefix alike.
    for (const char* prefix : {"usr", "home/u/.local"}) {
        const fs::path bin = scratch.root / prefix / "bin";
        fs::create_directories(bin);
        EXPECT_FALSE(isInstalledProgramFolder(bin)) << prefix;
        fs::create_directories(scratch.root / prefix / "share" / "applications");
        writeText(
            scratch.root / prefix / "share" / "applications" / "org.pictorel.Pictorel.desktop",
            "[Desktop Entry]\n");
        EXPECT_TRUE(isInstalledProgramFolder(bin)) << prefix;
    }
    // Neither an empty path nor the scratch root itself is taken for an installation.
    EXPECT_FALSE(isInstalledProgramFolder(""));
    EXPECT_FALSE(isInstalledProgramFolder(scratch.root));
}

TEST(WindowFoldersTest, AnInstalledExportMakesItsFolderOnceItHasAColumn)
{
    Scratch scratch;
    const fs::path file = scratch.root / "chart.html";
    writeText(file, testing::chart({"Goog"}, pictureRow("263a", 1)));
    Chart chart;
    loadChart(file, chart);
    ExportSettings settings;
    settings.outputFolder = scratch.root / "emoticons";
    settings.createOutputFolder = true;
    // With no columnIndex set the export throws, and the next check shows it leaves no folder
    // behind.
    EXPECT_THROW(exportEmojiPack(chart, settings), PictorelError);
    EXPECT_FALSE(fs::exists(settings.outputFolder));

    settings.columnIndex = 0;
    // With column 0 the single row is exported: the returned count is 1, and the file holds that
    // column's picture bytes.
    EXPECT_EQ(exportEmojiPack(chart, settings), 1U);
    EXPECT_EQ(readAll(settings.outputFolder / "263a.png"), pictureBytes("263a", 0));
    // Again over the existing folder.
    EXPECT_EQ(exportEmojiPack(chart, settings), 1U);
}

TEST(WindowFoldersTest, ABrowsersSavedChartIsFoundByItsContent)
{
    Scratch scratch;
    const fs::path downloads = scratch.root / "Herunterladen";
    // A downloads folder that does not exist, or one that holds only a directory named like a
    // page, gives an empty path.
    EXPECT_EQ(downloadedChart(downloads), fs::path());
    fs::create_directories(downloads / "ordner.html");
    EXPECT_EQ(downloadedChart(downloads), fs::path());

    const std::string chartText = testing::chart({"Goog"}, pictureRow("263a", 1));
    // plant writes a file and sets its modification time back by age hours, so a smaller age means
    // a newer file.
    const auto plant = [&](const char* name, const std::string& text, int age) {
        writeText(downloads / name, text);
        fs::last_write_time(downloads / name,
                            fs::file_time_type::clock::now() - std::chrono::hours(age));
    };
    plant("Full Emoji List, v16.0.html", chartText, 3);
    // Newer, but no chart or not named like a page.
    plant("hotel-login.html", "<html><body>Anmelden</body></html>", 1);
    plant("emoji.txt", chartText, 0);
    plant("leer.htm", "", 0);
    // The v16 page wins although three newer files exist: a chart under .txt, an empty .htm and an
    // .html page without a chart are all passed over.
    EXPECT_EQ(downloadedChart(downloads), downloads / "Full Emoji List, v16.0.html");

    // The newest chart wins.
    plant("Full Emoji List, v17.0.HTM", chartText, 2);
    // Endings match regardless of case, and at 2 hours old v17 is newer than v16 at 3 hours.
    EXPECT_EQ(downloadedChart(downloads), downloads / "Full Emoji List, v17.0.HTM");
}

}  // namespace
}  // namespace pictorel
