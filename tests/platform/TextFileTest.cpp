#include "platform/TextFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Errors.h"
#include "tests/support/DocumentCases.h"
#include "tests/support/ExpectThrow.h"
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

TEST(TextFile, FailsWhenTheFileCannotBeOpened)
{
    const pictorel::testing::Scratch dir;
    const std::filesystem::path missing = dir.root / "missing.html";
    const std::string expected =
        "Datei " + missing.string() + " kann nicht geöffnet werden. " + std::strerror(ENOENT);
    EXPECT_THROW_MESSAGE(readTextFile(missing), PictorelError, expected);
    EXPECT_THROW_MESSAGE(readNormalizedTextFile(missing), PictorelError, expected);
    EXPECT_THROW_MESSAGE(
        readNormalizedTextFile(dir.root), PictorelError,
        "Datei " + dir.root.string() + " kann nicht geöffnet werden. " + std::strerror(EISDIR));
}

TEST(TextFile, FailsWhenReadingFails)
{
    // Opens, but reading its first page (never mapped) fails.
    const std::string expected =
        "Datei /proc/self/mem kann nicht gelesen werden. " + std::string(std::strerror(EIO));
    EXPECT_THROW_MESSAGE(readNormalizedTextFile("/proc/self/mem"), PictorelError, expected);
}

TEST(TextFile, NamedPipeWithoutWriterIsAnEmptyDocument)
{
    // Opening it must not wait for a writer that never comes.
    const pictorel::testing::Scratch dir;
    const std::filesystem::path pipe = dir.root / "full-emoji-list.html";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(readTextFile(pipe), u"");
    EXPECT_EQ(readNormalizedTextFile(pipe), u" ");
}

}  // namespace
