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

#include <sys/resource.h>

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
        Root = pattern;
        Out = Root / "out";
        fs::create_directory(Out);
    }
    void TearDown() override { fs::remove_all(Root); }

    std::string CreateMessage(const std::string& name, int error) const
    {
        return "Datei \"" + FullPathText(Out.string() + "/" + name) +
               "\" kann nicht erstellt werden. " + SystemErrorText(error);
    }

    fs::path Root;
    fs::path Out;
};

TEST_F(OutputFileTest, CreatesAndReplacesWholeFiles)
{
    TOutputFolder folder(Out);
    folder.WriteFile("a.png", "first", 5);
    folder.WriteFile("a.png", "second", 6);
    folder.WriteFile("empty.png", "", 0);
    EXPECT_EQ(ReadAll(Out / "a.png"), "second");
    EXPECT_TRUE(fs::is_regular_file(Out / "empty.png"));
    EXPECT_EQ(fs::file_size(Out / "empty.png"), 0u);
    EXPECT_EQ(Tree(Root), (std::set<std::string>{"out", "out/a.png", "out/empty.png"}));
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
    TOutputFolder folder(Out);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        try {
            folder.WriteFile(name, "data", 4);
            ADD_FAILURE() << "written";
        } catch (const EPictorelError& error) {
            std::string shown = name;
            if (const auto nul = shown.find('\0'); nul != std::string::npos) {
                shown.replace(nul, 1, "\xEF\xBF\xBD");
            }
            EXPECT_EQ(error.what(), CreateMessage(shown, EINVAL));
        }
    }
    EXPECT_EQ(Tree(Root), std::set<std::string>{"out"});
}

TEST_F(OutputFileTest, NameTheFileSystemRefusesLeavesNothingBehind)
{
    const std::string name = std::string(300, 'a') + ".png";
    TOutputFolder folder(Out);
    try {
        folder.WriteFile(name, "data", 4);
        ADD_FAILURE() << "written";
    } catch (const EPictorelError& error) {
        EXPECT_EQ(error.what(), CreateMessage(name, ENAMETOOLONG));
    }
    EXPECT_EQ(Tree(Root), std::set<std::string>{"out"});
}

TEST_F(OutputFileTest, MissingFolderIsReportedForTheFileAndNotCreated)
{
    const fs::path missing = Root / "missing";
    TOutputFolder folder(missing);
    try {
        folder.WriteFile("1f600.png", "data", 4);
        ADD_FAILURE() << "written";
    } catch (const EPictorelError& error) {
        EXPECT_EQ(error.what(), "Datei \"" + FullPathText(missing / "1f600.png") +
                                    "\" kann nicht erstellt werden. " + SystemErrorText(ENOENT));
    }
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(OutputFileTest, PlantedLinkIsReplacedNotFollowed)
{
    WriteText(Root / "victim", "keep");
    fs::create_symlink(Root / "victim", Out / "a.png");
    fs::create_symlink(Root / "nowhere", Out / "b.png");
    TOutputFolder folder(Out);
    folder.WriteFile("a.png", "new", 3);
    folder.WriteFile("b.png", "new", 3);
    EXPECT_EQ(ReadAll(Root / "victim"), "keep");
    EXPECT_FALSE(fs::exists(Root / "nowhere"));
    EXPECT_FALSE(fs::is_symlink(Out / "a.png"));
    EXPECT_EQ(ReadAll(Out / "a.png"), "new");
    EXPECT_EQ(ReadAll(Out / "b.png"), "new");
}

TEST_F(OutputFileTest, DirectoryInTheWayIsACreateFailureAndStaysUntouched)
{
    fs::create_directory(Out / "emoticons.txt");
    TOutputFolder folder(Out);
    try {
        folder.WriteFile("emoticons.txt", "x", 1);
        ADD_FAILURE() << "written";
    } catch (const EPictorelError& error) {
        EXPECT_EQ(error.what(), CreateMessage("emoticons.txt", EISDIR));
    }
    EXPECT_EQ(Tree(Root), (std::set<std::string>{"out", "out/emoticons.txt"}));
}

TEST_F(OutputFileTest, FailedWriteLeavesNoTraceAndKeepsTheEarlierFile)
{
    WriteText(Out / "old.png", "old");
    const std::string big(5000, 'x');
    std::vector<std::string> messages;
    std::optional<TFileSizeLimit> fullDisk;
    fullDisk.emplace(1000);
    TOutputFolder folder(Out);
    const auto write = [&](const char* name, const std::string& bytes) {
        try {
            folder.WriteFile(name, bytes.data(), bytes.size());
        } catch (const EPictorelError& error) {
            messages.push_back(error.what());
        }
    };
    // A new file, then a replaced one (written the other way).
    write("new.png", big);
    write("old.png", "old");
    write("old.png", big);
    fullDisk.reset();

    const auto writeMessage = [&](const char* name) {
        return "Datei \"" + FullPathText(Out / name) + "\" kann nicht geschrieben werden. " +
               SystemErrorText(EFBIG);
    };
    EXPECT_EQ(messages,
              (std::vector<std::string>{writeMessage("new.png"), writeMessage("old.png")}));
    EXPECT_EQ(ReadAll(Out / "old.png"), "old");
    EXPECT_EQ(Tree(Root), (std::set<std::string>{"out", "out/old.png"}));
}

}  // namespace
}  // namespace pictorel
