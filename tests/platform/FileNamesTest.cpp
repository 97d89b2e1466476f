#include "platform/FileNames.h"

#include <cerrno>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/OutputFile.h"
#include "platform/TextFile.h"
#ifdef _WIN32
#include "platform/WindowsOnly.h"
#endif
#include "tests/support/Scratch.h"
#include "tests/support/TestSystem.h"

namespace pictorel {
namespace {

namespace fs = std::filesystem;
using namespace pictorel::testing;

// Column titles and anchors come from the chart: each becomes one name in
// the output folder, as it is where the system takes it, else mapped.
TEST(FileNames, TitlesBecomeNamesThatStayInTheFolder)
{
    const struct {
        std::string title;
        std::string posix;    // the name on Linux
        std::string windows;  // the name on Windows
    } cases[] = {
        {"Appl", "Appl", "Appl"},
        {"", "", ""},
        {".", "", ""},
        {"..", "", ""},
        {"a/b", "a_b", "a_b"},
        {std::string("a\0b", 3), "a_b", "a_b"},
        {"..\\..\\evil", "..\\..\\evil", ".._.._evil"},
        {"c:evil", "c:evil", "c_evil"},
        {"a*b?c\"d<e>f|g", "a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},
        {"tab\there", "tab\there", "tab_here"},
        {"CON", "CON", "_CON"},
        {"nul.txt", "nul.txt", "_nul.txt"},
        {"Com1", "Com1", "_Com1"},
        {"LPT9.tar.gz", "LPT9.tar.gz", "_LPT9.tar.gz"},
        {"COM10", "COM10", "COM10"},
        {"CONSOLE", "CONSOLE", "CONSOLE"},
        {"CONIN$", "CONIN$", "_CONIN$"},
        {"conout$.txt", "conout$.txt", "_conout$.txt"},
        {"Goog.", "Goog.", "Goog_"},
        {"Goog. ", "Goog. ", "Goog__"},
        {"Äpfel 😀", "Äpfel 😀", "Äpfel 😀"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string expected = onWindows ? c.windows : c.posix;
        EXPECT_EQ(plainFileName(c.title), expected);
        EXPECT_EQ(isPlainFileName(c.title), c.title == expected && !expected.empty());
        if (!expected.empty()) {
            EXPECT_TRUE(isPlainFileName(expected));
        }
    }
}

TEST(FileNames, NamesThatDifferOnlyInCaseAreOneFileWhereTheSystemSaysSo)
{
    EXPECT_EQ(fileNameKey("Goog") == fileNameKey("goog"), onWindows);
    EXPECT_EQ(fileNameKey("ÄPFEL") == fileNameKey("äpfel"), onWindows);
    EXPECT_NE(fileNameKey("Goog"), fileNameKey("Twtr"));
}

// An output whose path names a device anywhere is refused before anything
// is made: Windows gives the device for such a name in every folder.
TEST(FileNames, DeviceNamesAnywhereInAPath)
{
    const struct {
        std::string path;
        std::string windows;  // the device it names on Windows
    } cases[] = {
        {"NUL", "NUL"},
        {"out\\aux.txt", "aux.txt"},
        {"x/CONOUT$/y", "CONOUT$"},
        {"C:\\pack\\Com1 .png", "Com1 .png"},
        {"\\\\.\\CON", "CON"},
        {"pack/Goog", ""},
        {"COM10/nul_", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(deviceNameIn(pathFromUtf8(c.path)), onWindows ? c.windows : "");
    }
}

// Paths become full paths by the system's rules; on Windows the forms that
// reach past MAX_PATH and to devices stay what they are.
TEST(FileNames, FullPathsKeepTheSystemsOwnForms)
{
#ifdef _WIN32
    const struct {
        std::wstring path, full, system;
    } cases[] = {
        {L"C:\\a\\.\\b\\..\\c", L"C:\\a\\c", L"\\\\?\\C:\\a\\c"},
        {L"C:/a/b", L"C:\\a\\b", L"\\\\?\\C:\\a\\b"},
        {L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b"},
        {L"\\\\.\\C:\\a\\..\\b", L"\\\\.\\C:\\b", L"\\\\.\\C:\\b"},
        {L"\\\\server\\share\\x", L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(pathToUtf8(c.path));
        EXPECT_EQ(fullPath(c.path).native(), c.full);
        EXPECT_EQ(systemPath(c.path), c.system);
    }
#else
    EXPECT_EQ(fullPath("/a/./b/../c"), "/a/c");
    EXPECT_EQ(fullPath("a/../b"), fs::current_path() / "b");
#endif
}

// A hostile name is refused (EINVAL) or lands in the folder: nothing appears
// beside it.
TEST(FileNames, HostileNamesNeverWriteOutsideTheFolder)
{
    const Scratch scratch;
    const fs::path out = scratch.root / "out";
    fs::create_directory(out);
    OutputFolder folder(out);
    for (const std::string name : {"..\\evil.png", "..\\..\\evil.png", "c:evil.png", "C:\\evil.png",
                                   "x.png:stream", "CON", "aux.png", "evil.png."}) {
        SCOPED_TRACE(name);
        try {
            folder.writeFile(name, "x", 1);
            EXPECT_EQ(readAll(out / pathFromUtf8(name)), "x");
        } catch (const PictorelError& error) {
            EXPECT_EQ(error.what(), "Datei \"" + fullPathText(folder.pathOf(name)) +
                                        "\" kann nicht erstellt werden. " +
                                        systemErrorText(EINVAL));
        }
    }
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(scratch.root)) {
        beside.insert(pathToUtf8(entry.path().filename()));
    }
    EXPECT_EQ(beside, std::set<std::string>{"out"});
}

// Every UTF-8 text that becomes a path keeps its characters, whatever the
// system's legacy code page.
TEST(FileNames, Utf8TextNamesTheFileItSays)
{
    const Scratch scratch;
    const std::string folderName = "Ausgabe-ä-Γ-ツ-😀";
    const fs::path folder = scratch.root / pathFromUtf8(folderName);
    fs::create_directory(folder);
    OutputFolder(folder).writeFile("Übersicht-😀.html", "<p>ö", 5);

    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(scratch.root)) {
        names.insert(genericPathToUtf8(fs::relative(entry.path(), scratch.root)));
    }
    EXPECT_EQ(names, (std::set<std::string>{folderName, folderName + "/Übersicht-😀.html"}));
    EXPECT_EQ(readFileBytes(pathFromUtf8(pathToUtf8(folder) + "/Übersicht-😀.html")).bytes, "<p>ö");
    EXPECT_EQ(pathToUtf8(pathFromUtf8(folderName)), folderName);
    EXPECT_TRUE(fullPathText(folder).ends_with(folderName));
}

// The system's reasons read in German, from the program's own table.
TEST(FileNames, SystemErrorsReadInGerman)
{
    const Scratch scratch;
    const fs::path missing = scratch.root / "fehlt.html";
    try {
        readFileBytes(missing);
        ADD_FAILURE() << "read";
    } catch (const PictorelError& error) {
        EXPECT_EQ(error.what(),
                  "Datei " + fullPathText(missing) +
                      " kann nicht geöffnet werden. Datei oder Ordner nicht vorhanden");
    }
    EXPECT_EQ(systemErrorText(EACCES), "Zugriff verweigert");
    EXPECT_EQ(systemErrorText(ENOSPC), "Kein Platz mehr auf dem Datenträger");
}

}  // namespace
}  // namespace pictorel
