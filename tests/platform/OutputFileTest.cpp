/*
 * Tests OutputFolder writing whole files into one output folder: creating and replacing files,
 * blanks opened ahead with openBlank and later given to writeFile, refused names with their German
 * messages, links planted in place of files or of the folder, files held open by another program,
 * failed writes, and removal of stale temporaries when a folder object is made. Each test works in
 * a fresh folder under the system temp directory with an "out" folder inside it. Most tests end by
 * comparing tree(root) against an exact set, so any stray temporary or created folder fails them.
 */
#include "platform/OutputFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/FileNames.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/Scratch.h"
#include "tests/support/TestSystem.h"

namespace pictorel {
namespace {

namespace fs = std::filesystem;
using namespace pictorel::testing;

// Each test gets root, a unique folder, and out inside it. TearDown removes root with everything
// in it, so tests need no cleanup of their own.
class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of its own per test, so tree(root) sees only what that test made.
        root = makeUniqueFolder(fs::temp_directory_path(), "outputfile");
        out = root / "out";
        fs::create_directory(out);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
    fs::path out;
};

TEST_F(OutputFileTest, CreatesAndReplacesWholeFiles)
{
    OutputFolder folder(out);
    folder.writeFile("a.png", "first", 5);
    // A file opened ahead becomes the one it is given to, also in place of
    // an earlier one; one never given leaves nothing.
    folder.writeFile("a.png", "second", 6, folder.openBlank());
    folder.writeFile("b.png", "ahead", 5, folder.openBlank());
    // Still alive when the tree is checked below, yet no name for it shows in out.
    const OutputFolder::Blank unused = folder.openBlank();
    // Zero bytes still make a regular file, of size 0.
    folder.writeFile("empty.png", "", 0);
    EXPECT_EQ(readAll(out / "a.png"), "second");
    EXPECT_EQ(readAll(out / "b.png"), "ahead");
    EXPECT_TRUE(fs::is_regular_file(out / "empty.png"));
    EXPECT_EQ(fs::file_size(out / "empty.png"), 0u);
    EXPECT_EQ(tree(root),
              (std::set<std::string>{"out", "out/a.png", "out/b.png", "out/empty.png"}));
}

// Every refused file is reported as not created, and nothing is left behind.
TEST_F(OutputFileTest, FailedCreateIsReportedAndLeavesNothingBehind)
{
    // Marks a case where only the exception type is checked, because the message differs between
    // Windows versions.
    constexpr int anyReason = -1;
    const struct {
        std::string folder;
        std::string name;
        int error;
        std::string inTheWay;  // a folder made before the write, in the output folder
    } cases[] = {
        // Names that are not one file in the folder.
        {"out", "", EINVAL, ""},
        {"out", ".", EINVAL, ""},
        {"out", "..", EINVAL, ""},
        {"out", "/", EINVAL, ""},
        {"out", "a/b.png", EINVAL, ""},
        {"out", "../x.png", EINVAL, ""},
        {"out", "../../etc/passwd", EINVAL, ""},
        {"out", "/tmp/x.png", EINVAL, ""},
        {"out", "./a.png", EINVAL, ""},
        {"out", std::string("x\0y.png", 7), EINVAL, ""},
        {"out", std::string("\0", 1), EINVAL, ""},
        // A name the file system refuses (Windows' reason differs by version).
        {"out", std::string(300, 'a') + ".png", onWindows ? anyReason : ENAMETOOLONG, ""},
        // The folder is not there; it is not created either.
        {"missing", "1f600.png", ENOENT, ""},
        // A folder in the way stays untouched.
        {"out", "emoticons.txt", EISDIR, "emoticons.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "missing" is never created, so writes there fail with ENOENT.
        const fs::path folder = root / c.folder;
        std::set<std::string> expectedTree = {"out"};
        // The folder in the way is made for its own case and removed at the end of the round, so
        // cases do not affect each other.
        if (!c.inTheWay.empty()) {
            fs::create_directory(out / c.inTheWay);
            expectedTree.insert("out/" + c.inTheWay);
        }
        // The message shows a NUL as U+FFFD. Only the first one is replaced; each case here has at
        // most one.
        std::string shown = c.name;
        if (const auto nul = shown.find('\0'); nul != std::string::npos) {
            shown.replace(nul, 1, "\xEF\xBF\xBD");
        }
        if (c.error == anyReason) {
            EXPECT_THROW(OutputFolder(folder).writeFile(c.name, "data", 4), PictorelError);
        } else {
            // The expected path goes through pathFromUtf8 and fullPathText, so it takes the same
            // form as the one the message gives.
            EXPECT_THROW_MESSAGE(OutputFolder(folder).writeFile(c.name, "data", 4), PictorelError,
                                 "Datei \"" +
                                     fullPathText(pathFromUtf8(pathToUtf8(folder) + "/" + shown)) +
                                     "\" kann nicht erstellt werden. " + systemErrorText(c.error));
        }
        // After each refusal only out, and any folder in the way, exist.
        EXPECT_EQ(tree(root), expectedTree);
        if (!c.inTheWay.empty()) {
            fs::remove(out / c.inTheWay);
        }
    }
}

TEST_F(OutputFileTest, PlantedLinkIsReplacedNotFollowed)
{
    // a.png links to an existing file and b.png dangles. The test is skipped where links cannot be
    // made.
    writeText(root / "victim", "keep");
    if (!makeSymlink(root / "victim", out / "a.png") ||
        !makeSymlink(root / "nowhere", out / "b.png")) {
        GTEST_SKIP() << "The system makes no symbolic links here.";
    }
    OutputFolder folder(out);
    folder.writeFile("a.png", "new", 3);
    folder.writeFile("b.png", "new", 3);
    // The target keeps its text and the dangling target is not created, so each write replaced the
    // link itself.
    EXPECT_EQ(readAll(root / "victim"), "keep");
    EXPECT_FALSE(fs::exists(root / "nowhere"));
    EXPECT_FALSE(fs::is_symlink(out / "a.png"));
    EXPECT_EQ(readAll(out / "a.png"), "new");
    EXPECT_EQ(readAll(out / "b.png"), "new");
}

// A picture that another program shows is replaced where the system lets
// it be (Linux; Windows when the holder shares deletion); else that file
// fails with a message that says why, and both the earlier file and the
// folder stay clean.
TEST_F(OutputFileTest, FileHeldOpenByAnotherProgram)
{
    const std::string inUse = "Datei wird von einem anderen Programm verwendet";
    const struct {
        Sharing sharing;
        std::string windows;  // the reason on Windows; empty: replaced
    } cases[] = {
        {Sharing::Nothing, inUse},
        {Sharing::Reading, inUse},
        // Wine renames only the old way, which no open target survives.
        {Sharing::ReadingAndDeleting, runningUnderWine() ? systemErrorText(EACCES) : ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sharing));
        writeText(out / "a.png", "old");
        OutputFolder folder(out);
        // Refused only on Windows, and only for sharings that have a reason text.
        const bool refused = onWindows && !c.windows.empty();
        {
            // The viewer lives in the inner block, so it is closed again before the file is read
            // back.
            const HeldOpen viewer(out / "a.png", c.sharing);
            if (refused) {
                EXPECT_THROW_MESSAGE(folder.writeFile("a.png", "new", 3), PictorelError,
                                     "Datei \"" + fullPathText(out / "a.png") +
                                         "\" kann nicht erstellt werden. " + c.windows);
            } else {
                folder.writeFile("a.png", "new", 3);
            }
        }
        EXPECT_EQ(readAll(out / "a.png"), refused ? "old" : "new");
        EXPECT_EQ(tree(root), (std::set<std::string>{"out", "out/a.png"}));
    }
}

TEST_F(OutputFileTest, FailedWriteLeavesNoTraceAndKeepsTheEarlierFile)
{
    writeText(out / "old.png", "old");
    // The skip comes after old.png is written; the tree check never runs on Windows.
    PICTOREL_SKIP_ON_WINDOWS("no limit on a process's file size to stand for a full disk");
    const std::string big(5000, 'x');
    const auto writeMessage = [&](const char* name) {
        return "Datei \"" + fullPathText(out / name) + "\" kann nicht geschrieben werden. " +
               systemErrorText(EFBIG);
    };
    std::optional<FileSizeLimit> fullDisk;
    // Caps the process's file size at 1000 bytes, so writing 5000 bytes fails with EFBIG. It is
    // held in an optional so reset can lift the cap before the file is read back.
    fullDisk.emplace(1000);
    OutputFolder folder(out);
    // A new file, then a replaced one (written the other way).
    EXPECT_THROW_MESSAGE(folder.writeFile("new.png", big.data(), big.size()), PictorelError,
                         writeMessage("new.png"));
    // The same failure through a blank opened ahead, which must also leave no trace.
    EXPECT_THROW_MESSAGE(folder.writeFile("new.png", big.data(), big.size(), folder.openBlank()),
                         PictorelError, writeMessage("new.png"));
    // Three bytes fit under the cap, so old.png is replaced with the same text. The oversize
    // replace after it must fail and keep that file.
    folder.writeFile("old.png", "old", 3);
    EXPECT_THROW_MESSAGE(folder.writeFile("old.png", big.data(), big.size()), PictorelError,
                         writeMessage("old.png"));
    fullDisk.reset();

    EXPECT_EQ(readAll(out / "old.png"), "old");
    EXPECT_EQ(tree(root), (std::set<std::string>{"out", "out/old.png"}));
}

TEST_F(OutputFileTest, RemovesStaleTemporariesThatNoExportHolds)
{
    // Left by a killed export: removed. Held by a running one: kept.
    const std::string stale = ".pictorel-0000abcd.tmp";
    const std::string held = ".pictorel-0000beef.tmp";
    // Near misses of the two removable names: an added suffix, upper-case digits, a shorter
    // number, no leading dot. All must survive.
    const std::set<std::string> others = {"a.png", ".pictorel-0000abcd.tmp.png",
                                          ".pictorel-ABCDEF01.tmp", ".pictorel-1.tmp",
                                          "pictorel-0000abcd.tmp"};
    for (const std::string& name : others) {
        writeText(out / name, "x");
    }
    writeText(out / stale, "x");
    writeText(out / held, "x");
    writeText(root / "victim", "keep");
    // A link carrying a temporary's name is kept if the system made it, and its target stays
    // untouched.
    const bool linked = makeSymlink(root / "victim", out / ".pictorel-00000001.tmp");
    // A folder with a temporary's name is kept.
    fs::create_directory(out / ".pictorel-00000002.tmp");
    {
        // The lock is held while the OutputFolder is made and dropped with it. Making the folder
        // object alone does the cleanup.
        const FileLock lock(out / held);
        OutputFolder folder(out);
    }

    std::set<std::string> expected = others;
    expected.insert({held, ".pictorel-00000002.tmp"});
    if (linked) {
        expected.insert(".pictorel-00000001.tmp");
    }
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) {
        left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, expected);
    EXPECT_EQ(readAll(root / "victim"), "keep");
}

TEST_F(OutputFileTest, FolderThatIsALinkIsRefusedWhenAsked)
{
    fs::create_directory(root / "elsewhere");
    if (!makeSymlink(root / "elsewhere", root / "link", true)) {
        GTEST_SKIP() << "The system makes no symbolic links here.";
    }
    // With FolderLink::Refuse, writing through a folder that is a link fails with ENOTDIR and puts
    // nothing in its target.
    OutputFolder refused(root / "link", FolderLink::Refuse);
    try {
        refused.writeFile("a.png", "x", 1);
        ADD_FAILURE() << "written";
    } catch (const PictorelError& error) {
        EXPECT_EQ(error.what(), "Datei \"" + fullPathText(root / "link" / "a.png") +
                                    "\" kann nicht erstellt werden. " + systemErrorText(ENOTDIR));
    }
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));

    // The default follows the link, so the file lands in elsewhere.
    OutputFolder followed(root / "link");
    followed.writeFile("a.png", "x", 1);
    EXPECT_EQ(readAll(root / "elsewhere" / "a.png"), "x");
}

}  // namespace
}  // namespace pictorel
