#include "platform/TextFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Errors.h"
#include "tests/support/DocumentCases.h"
#include "tests/support/Scratch.h"
#include "text/Encoding.h"

using namespace pictorel;
using namespace std::string_literals;

namespace {

using namespace pictorel::testing;

TEST(TextFile, ReadsFilesInChunks)
{
    const pictorel::testing::Scratch dir;
    for (const BytesCase& c : trickyInputs()) {
        const std::filesystem::path file = dir.write("document.html", c.bytes);
        EXPECT_EQ(readTextFile(file), referenceDocumentText(c.bytes)) << c.name;
        for (std::size_t chunk : {1, 3, 16, 1 << 20}) {
            EXPECT_EQ(readNormalizedTextFile(file, chunk), referenceTokenizerText(c.bytes))
                << c.name << ", " << chunk;
        }
    }
}

TEST(TextFile, FileBytesAreTheFilesBytes)
{
    const pictorel::testing::Scratch dir;
    const std::string bytes = "<p>" + std::string(70000, 'x') + std::string("\0\xFF", 2);
    const std::filesystem::path file = dir.write("chart.html", bytes);
    const std::filesystem::path empty = dir.write("empty.html", "");
    for (const auto read : {&readFileBytes, &mapFileBytes}) {
        EXPECT_EQ(read(file).bytes, bytes);
        EXPECT_EQ(read(empty).bytes, "");
    }
    // A copy stays as it was read; a mapping follows writes to the file.
    const FileBytes copy = readFileBytes(file);
    const FileBytes mapped = mapFileBytes(file);
    dir.write("chart.html", "<q>" + bytes.substr(3));
    EXPECT_EQ(copy.bytes, bytes);
    EXPECT_EQ(mapped.bytes.substr(0, 3), "<q>");
}

TEST(TextFileDeathTest, AMappedFileCutShortEndsTheProgramWithAMessage)
{
    const pictorel::testing::Scratch dir;
    const std::filesystem::path file = dir.write("chart.html", std::string(1 << 16, 'x'));
    const std::string message =
        "Datei " + fullPathText(file) + " kann nicht gelesen werden. Sie wurde beim Lesen gekürzt.";
    EXPECT_EXIT(
        {
            const FileBytes mapped = mapFileBytes(file);
            std::filesystem::resize_file(file, 0);
            volatile char last = mapped.bytes.back();
            static_cast<void>(last);
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), message);
}

TEST(TextFile, FailsWhenTheFileCannotBeOpened)
{
    const pictorel::testing::Scratch dir;
    const std::filesystem::path missing = dir.root / "missing.html";
    const std::string expected =
        "Datei " + missing.string() + " kann nicht geöffnet werden. " + std::strerror(ENOENT);
    for (int reader = 0; reader < 4; ++reader) {
        try {
            if (reader < 2) {
                reader == 0 ? readTextFile(missing) : readNormalizedTextFile(missing);
            } else {
                reader == 2 ? readFileBytes(missing) : mapFileBytes(missing);
            }
            ADD_FAILURE() << "no failure";
        } catch (const PictorelError& error) {
            EXPECT_EQ(error.what(), expected);
        }
    }
    try {
        readNormalizedTextFile(dir.root);
        ADD_FAILURE() << "no failure for a folder";
    } catch (const PictorelError& error) {
        EXPECT_EQ(error.what(), "Datei " + dir.root.string() + " kann nicht geöffnet werden. " +
                                    std::strerror(EISDIR));
    }
}

TEST(TextFile, FailsWhenReadingFails)
{
    // Opens, but reading its first page (never mapped) fails.
    const std::string expected =
        "Datei /proc/self/mem kann nicht gelesen werden. " + std::string(std::strerror(EIO));
    for (int reader = 0; reader < 2; ++reader) {
        try {
            reader == 0 ? static_cast<void>(readNormalizedTextFile("/proc/self/mem"))
                        : static_cast<void>(mapFileBytes("/proc/self/mem"));
            ADD_FAILURE() << "no failure";
        } catch (const PictorelError& error) {
            EXPECT_EQ(error.what(), expected);
        }
    }
}

TEST(TextFile, NamedPipeWithoutWriterIsAnEmptyDocument)
{
    // Opening it must not wait for a writer that never comes.
    const pictorel::testing::Scratch dir;
    const std::filesystem::path pipe = dir.root / "full-emoji-list.html";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(readTextFile(pipe), u"");
    EXPECT_EQ(readNormalizedTextFile(pipe), u" ");
    EXPECT_EQ(mapFileBytes(pipe).bytes, "");
}

}  // namespace
