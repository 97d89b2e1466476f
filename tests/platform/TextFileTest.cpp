#include "platform/TextFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/Scratch.h"

using namespace pictorel;
using namespace std::string_literals;

namespace {

using namespace pictorel::testing;

TEST(TextFile, FileBytesAreTheFilesBytes)
{
    const pictorel::testing::Scratch dir;
    const std::string bytes = "<p>" + std::string(70000, 'x') + std::string("\0\xFF", 2);
    const std::filesystem::path file = dir.write("chart.html", bytes);
    const std::filesystem::path empty = dir.write("empty.html", "");
    for (const auto read : {&readFileBytes, &mapFileBytes}) {
        EXPECT_EQ(read(file, documentSizeLimit).bytes, bytes);
        EXPECT_EQ(read(empty, documentSizeLimit).bytes, "");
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
    // Two charts mapped at once (a list page and a skin-tone page), the first cut short.
    const pictorel::testing::Scratch dir;
    const std::filesystem::path file = dir.write("chart.html", std::string(1 << 16, 'x'));
    const std::filesystem::path other = dir.write("other.html", std::string(1 << 16, 'y'));
    const std::string message =
        "Datei " + fullPathText(file) + " kann nicht gelesen werden. Sie wurde beim Lesen gekürzt.";
    EXPECT_EXIT(
        {
            const FileBytes mapped = mapFileBytes(file);
            const FileBytes second = mapFileBytes(other);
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
    EXPECT_THROW_MESSAGE(readFileBytes(missing), PictorelError, expected);
    EXPECT_THROW_MESSAGE(mapFileBytes(missing), PictorelError, expected);
    EXPECT_THROW_MESSAGE(
        readFileBytes(dir.root), PictorelError,
        "Datei " + dir.root.string() + " kann nicht geöffnet werden. " + std::strerror(EISDIR));
}

TEST(TextFile, FailsWhenReadingFails)
{
    // Opens, but reading its first page (never mapped) fails.
    const std::string expected =
        "Datei /proc/self/mem kann nicht gelesen werden. " + std::string(std::strerror(EIO));
    EXPECT_THROW_MESSAGE(readFileBytes("/proc/self/mem"), PictorelError, expected);
    EXPECT_THROW_MESSAGE(mapFileBytes("/proc/self/mem"), PictorelError, expected);
}

TEST(TextFile, NamedPipeWithoutWriterIsAnEmptyDocument)
{
    // Opening it must not wait for a writer that never comes.
    const pictorel::testing::Scratch dir;
    const std::filesystem::path pipe = dir.root / "full-emoji-list.html";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(mapFileBytes(pipe).bytes, "");
}

TEST(TextFile, StopsAtTheSizeLimit)
{
    const pictorel::testing::Scratch dir;
    const auto tooLarge = [](const std::filesystem::path& file) {
        return "Datei " + file.string() + " ist größer als 1 KiB und wird nicht gelesen.";
    };
    const auto fits = dir.write("fits.html", std::string(1024, 'a'));
    EXPECT_EQ(readFileBytes(fits, 1024).bytes.size(), 1024u);
    EXPECT_EQ(mapFileBytes(fits, 1024).bytes.size(), 1024u);
    const auto over = dir.write("over.html", std::string(1025, 'a'));
    EXPECT_THROW_MESSAGE(readFileBytes(over, 1024), PictorelError, tooLarge(over));
    EXPECT_THROW_MESSAGE(mapFileBytes(over, 1024), PictorelError, tooLarge(over));

    // Pipes that never end: growing text, and a UTF-8 mark followed by
    // U+0000 only.
    std::signal(SIGPIPE, SIG_IGN);
    for (const std::string& start : {"<p>abc"s, "\xEF\xBB\xBF"s + '\0'}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::thread writer([&start, in = ends[1]] {
            const std::string more = start.substr(0, 3) == "\xEF\xBB\xBF"
                                         ? std::string(4096, '\0')
                                         : std::string(4096 / 6 * 6, 'x');
            bool ok = ::write(in, start.data(), start.size()) > 0;
            while (ok) {
                ok = ::write(in, more.data(), more.size()) > 0;
            }
            ::close(in);
        });
        const std::filesystem::path pipe = "/proc/self/fd/" + std::to_string(ends[0]);
        const std::string message =
            "Datei " + pipe.string() + " ist größer als 1 MiB und wird nicht gelesen.";
        EXPECT_THROW_MESSAGE(readFileBytes(pipe, 1 << 20), PictorelError, message);
        ::close(ends[0]);
        writer.join();
    }

    EXPECT_EQ(fileTooLargeError("/x.html", documentSizeLimit).what(),
              "Datei /x.html ist größer als 2 GiB und wird nicht gelesen."s);
    EXPECT_EQ(fileTooLargeError("/x.html", 1000).what(),
              "Datei /x.html ist größer als 1000 Byte und wird nicht gelesen."s);
}

}  // namespace
