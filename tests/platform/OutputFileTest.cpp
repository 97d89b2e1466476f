#include "platform/OutputFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "tests/support/Scratch.h"

namespace pictorel {
namespace {

namespace fs = std::filesystem;
using namespace pictorel::testing;

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "outputfile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        out = root / "out";
        fs::create_directory(out);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string createMessage(const std::string& name, int error) const
    {
        return "Datei \"" + fullPathText(out.string() + "/" + name) +
               "\" kann nicht erstellt werden. " + systemErrorText(error);
    }

    fs::path root;
    fs::path out;
};

TEST_F(OutputFileTest, CreatesAndReplacesWholeFiles)
{
    OutputFolder folder(out);
    folder.writeFile("a.png", "first", 5);
    folder.writeFile("a.png", "second", 6);
    folder.writeFile("empty.png", "", 0);
    EXPECT_EQ(readAll(out / "a.png"), "second");
    EXPECT_TRUE(fs::is_regular_file(out / "empty.png"));
    EXPECT_EQ(fs::file_size(out / "empty.png"), 0u);
    EXPECT_EQ(tree(root), (std::set<std::string>{"out", "out/a.png", "out/empty.png"}));
}

TEST_F(OutputFileTest, RefusesNamesThatAreNotOneFileInTheFolder)
{
    const std::string names[] = {
        "",
        ".",
        "..",
        "/",
        "a/b.png",
        "../x.png",
        "../../etc/passwd",
        "/tmp/x.png",
        "./a.png",
        std::string("x\0y.png", 7),
        std::string("\0", 1),
    };
    OutputFolder folder(out);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        try {
            folder.writeFile(name, "data", 4);
            ADD_FAILURE() << "written";
        } catch (const PictorelError& error) {
            std::string shown = name;
            if (const auto nul = shown.find('\0'); nul != std::string::npos) {
                shown.replace(nul, 1, "\xEF\xBF\xBD");
            }
            EXPECT_EQ(error.what(), createMessage(shown, EINVAL));
        }
    }
    EXPECT_EQ(tree(root), std::set<std::string>{"out"});
}

TEST_F(OutputFileTest, NameTheFileSystemRefusesLeavesNothingBehind)
{
    const std::string name = std::string(300, 'a') + ".png";
    OutputFolder folder(out);
    try {
        folder.writeFile(name, "data", 4);
        ADD_FAILURE() << "written";
    } catch (const PictorelError& error) {
        EXPECT_EQ(error.what(), createMessage(name, ENAMETOOLONG));
    }
    EXPECT_EQ(tree(root), std::set<std::string>{"out"});
}

TEST_F(OutputFileTest, MissingFolderIsReportedForTheFileAndNotCreated)
{
    const fs::path missing = root / "missing";
    OutputFolder folder(missing);
    try {
        folder.writeFile("1f600.png", "data", 4);
        ADD_FAILURE() << "written";
    } catch (const PictorelError& error) {
        EXPECT_EQ(error.what(), "Datei \"" + fullPathText(missing / "1f600.png") +
                                    "\" kann nicht erstellt werden. " + systemErrorText(ENOENT));
    }
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(OutputFileTest, PlantedLinkIsReplacedNotFollowed)
{
    writeText(root / "victim", "keep");
    fs::create_symlink(root / "victim", out / "a.png");
    fs::create_symlink(root / "nowhere", out / "b.png");
    OutputFolder folder(out);
    folder.writeFile("a.png", "new", 3);
    folder.writeFile("b.png", "new", 3);
    EXPECT_EQ(readAll(root / "victim"), "keep");
    EXPECT_FALSE(fs::exists(root / "nowhere"));
    EXPECT_FALSE(fs::is_symlink(out / "a.png"));
    EXPECT_EQ(readAll(out / "a.png"), "new");
    EXPECT_EQ(readAll(out / "b.png"), "new");
}

TEST_F(OutputFileTest, DirectoryInTheWayIsACreateFailureAndStaysUntouched)
{
    fs::create_directory(out / "emoticons.txt");
    OutputFolder folder(out);
    try {
        folder.writeFile("emoticons.txt", "x", 1);
        ADD_FAILURE() << "written";
    } catch (const PictorelError& error) {
        EXPECT_EQ(error.what(), createMessage("emoticons.txt", EISDIR));
    }
    EXPECT_EQ(tree(root), (std::set<std::string>{"out", "out/emoticons.txt"}));
}

TEST_F(OutputFileTest, FailedWriteLeavesNoTraceAndKeepsTheEarlierFile)
{
    writeText(out / "old.png", "old");
    const std::string big(5000, 'x');
    std::vector<std::string> messages;
    std::optional<FileSizeLimit> fullDisk;
    fullDisk.emplace(1000);
    OutputFolder folder(out);
    const auto write = [&](const char* name, const std::string& bytes) {
        try {
            folder.writeFile(name, bytes.data(), bytes.size());
        } catch (const PictorelError& error) {
            messages.push_back(error.what());
        }
    };
    // A new file, then a replaced one (written the other way).
    write("new.png", big);
    write("old.png", "old");
    write("old.png", big);
    fullDisk.reset();

    const auto writeMessage = [&](const char* name) {
        return "Datei \"" + fullPathText(out / name) + "\" kann nicht geschrieben werden. " +
               systemErrorText(EFBIG);
    };
    EXPECT_EQ(messages,
              (std::vector<std::string>{writeMessage("new.png"), writeMessage("old.png")}));
    EXPECT_EQ(readAll(out / "old.png"), "old");
    EXPECT_EQ(tree(root), (std::set<std::string>{"out", "out/old.png"}));
}

TEST_F(OutputFileTest, RemovesStaleTemporariesThatNoExportHolds)
{
    // Left by a killed export: removed. Held by a running one: kept.
    const std::string stale = ".pictorel-0000abcd.tmp";
    const std::string held = ".pictorel-0000beef.tmp";
    const std::set<std::string> others = {"a.png", ".pictorel-0000abcd.tmp.png",
                                          ".pictorel-ABCDEF01.tmp", ".pictorel-1.tmp",
                                          "pictorel-0000abcd.tmp"};
    for (const std::string& name : others) {
        writeText(out / name, "x");
    }
    writeText(out / stale, "x");
    writeText(out / held, "x");
    writeText(root / "victim", "keep");
    fs::create_symlink(root / "victim", out / ".pictorel-00000001.tmp");
    fs::create_directory(out / ".pictorel-00000002.tmp");
    const int lock = ::open((out / held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    OutputFolder folder(out);
    ::close(lock);

    std::set<std::string> expected = others;
    expected.insert({held, ".pictorel-00000001.tmp", ".pictorel-00000002.tmp"});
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
    fs::create_directory_symlink(root / "elsewhere", root / "link");
    OutputFolder refused(root / "link", FolderLink::Refuse);
    try {
        refused.writeFile("a.png", "x", 1);
        ADD_FAILURE() << "written";
    } catch (const PictorelError& error) {
        EXPECT_EQ(error.what(), "Datei \"" + fullPathText(root / "link" / "a.png") +
                                    "\" kann nicht erstellt werden. " + systemErrorText(ENOTDIR));
    }
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));

    OutputFolder followed(root / "link");
    followed.writeFile("a.png", "x", 1);
    EXPECT_EQ(readAll(root / "elsewhere" / "a.png"), "x");
}

}  // namespace
}  // namespace pictorel
