#include "pack/PackFolders.h"

#include <cerrno>

#include "tests/support/ChartBuilder.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/Scratch.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

TEST(PackFoldersTest, OwnFoldersAreMadeOnceAndNeverThroughALink)
{
    Scratch scratch;
    const fs::path out = scratch.root / "out" / "deeper";
    EXPECT_TRUE(createOwnFolder(out, out / "Goog"));
    EXPECT_FALSE(createOwnFolder(out, out / "Goog"));
    EXPECT_TRUE(fs::is_directory(out / "Goog"));

    fs::create_directory(scratch.root / "elsewhere");
    const bool links = makeSymlink(scratch.root / "elsewhere", out / "Twtr", true);
    writeText(out / "Appl", "a file");
    for (const char* name : {"Twtr", "Appl"}) {
        if (!links && std::string_view(name) == "Twtr") {
            continue;  // no symbolic links here (Windows without the right)
        }
        EXPECT_THROW_MESSAGE(createOwnFolder(out, out / name), PictorelError,
                             folderCreateError(out / name, EEXIST).what());
    }
    // The user's folder may be reached through a link.
    EXPECT_TRUE(!links || createOwnFolder(out / "Twtr", out / "Twtr" / "Goog"));

    EXPECT_TRUE(createFolder(scratch.root / "a" / "b"));
    EXPECT_FALSE(createFolder(scratch.root / "a" / "b"));
    EXPECT_THROW(createFolder(out / "Appl" / "x"), PictorelError);
}

TEST(PackFoldersTest, ClashingFolderNamesCostTriesInProportion)
{
    // Titles "A (N+1)" to "A (2N)", then N times "A": each "A" after the
    // first starts at a number taken and would try all those after it.
    const auto tries = [](std::size_t n) {
        ColumnFolderNames names;
        for (std::size_t k = 0; k < n; ++k) {
            names.next("A (" + std::to_string(n + 1 + k) + ")", k);
        }
        for (std::size_t k = n; k < 2 * n; ++k) {
            EXPECT_EQ(names.next("A", k), k == n ? "A" : "A (" + std::to_string(n + k) + ")");
        }
        return names.tries();
    };
    const std::size_t small = tries(500);
    const std::size_t large = tries(2000);
    EXPECT_LE(large, 6 * small) << small << " tries, then " << large;
}

TEST(PackFoldersTest, WholeFilesReplaceOnlyWhenWritten)
{
    Scratch scratch;
    writeWholeFile(scratch.root / "report.json", "{}\n");
    writeWholeFile(scratch.root / "report.json", "[]\n");
    EXPECT_EQ(readAll(scratch.root / "report.json"), "[]\n");
    EXPECT_THROW(writeWholeFile(scratch.root / "missing" / "report.json", "{}"), PictorelError);
    EXPECT_FALSE(fs::exists(scratch.root / "missing"));
}

}  // namespace
}  // namespace pictorel
