/*
 * Checks that readFileBytes and mapFileBytes give a file's exact bytes and fail with the same
 * German messages when a file cannot be opened or read, or passes a size limit. It also covers a
 * named pipe, an endless pipe and standard input under those limits. The mapping tests show that
 * mapFileBytes follows later writes to the file while readFileBytes keeps a copy, and that cutting
 * a mapped file short ends the program with a message naming that file. Cases that need POSIX
 * behaviour are skipped at run time or compiled out on Windows.
 */
#include "platform/TextFile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/Scratch.h"
#include "tests/support/TestSystem.h"

using namespace pictorel;
using namespace std::string_literals;

namespace {

using namespace pictorel::testing;

TEST(TextFile, FileBytesAreTheFilesBytes)
{
    const pictorel::testing::Scratch dir;
    // '<p>', then 70000 'x' bytes, then a zero byte and 0xFF. The length-2 constructor keeps the
    // zero byte that a plain literal would stop at, so both readers must pass embedded zeros and
    // high bytes through unchanged.
    const std::string bytes = "<p>" + std::string(70000, 'x') + std::string("\0\xFF", 2);
    const std::filesystem::path file = dir.write("chart.html", bytes);
    const std::filesystem::path empty = dir.write("empty.html", "");
    // Both readers share one signature, so each check runs once per reader through the same
    // pointer. An empty file must give an empty string, not an error.
    for (const auto read : {&readFileBytes, &mapFileBytes}) {
        EXPECT_EQ(read(file, documentSizeLimit).bytes, bytes);
        EXPECT_EQ(read(empty, documentSizeLimit).bytes, "");
    }
    PICTOREL_SKIP_ON_WINDOWS("a mapped file cannot be rewritten from its start");
    // A copy stays as it was read; a mapping follows writes to the file.
    const FileBytes copy = readFileBytes(file);
    const FileBytes mapped = mapFileBytes(file);
    // The new text keeps the file's 70005 bytes and changes only the first three, so the copy must
    // still start with '<p>' while the mapping sees '<q>'.
    dir.write("chart.html", "<q>" + bytes.substr(3));
    EXPECT_EQ(copy.bytes, bytes);
    EXPECT_EQ(mapped.bytes.substr(0, 3), "<q>");
}

TEST(TextFileDeathTest, AMappedFileCutShortEndsTheProgramWithAMessage)
{
    PICTOREL_SKIP_ON_WINDOWS("a mapped file cannot be shortened there");
    // Two charts mapped at once (a list page and a skin-tone page), the first cut short.
    const pictorel::testing::Scratch dir;
    // Each file is 1 << 16 = 65536 bytes, so the mapping's last byte lies far past what the
    // shortened file holds.
    const std::filesystem::path file = dir.write("chart.html", std::string(1 << 16, 'x'));
    const std::filesystem::path other = dir.write("other.html", std::string(1 << 16, 'y'));
    const std::string message =
        "Datei " + fullPathText(file) + " kann nicht gelesen werden. Sie wurde beim Lesen gekürzt.";
    // EXPECT_EXIT runs the block in a child process. After resize_file to 0, reading the mapping's
    // last byte touches memory the file no longer backs; volatile keeps that read from being
    // dropped. The child must exit with EXIT_FAILURE and print the message for `file`, not for the
    // second mapping.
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
    // Both readers must build this text from the full path and the system's text for ENOENT.
    const std::string expected = "Datei " + fullPathText(missing) +
                                 " kann nicht geöffnet werden. " + systemErrorText(ENOENT);
    EXPECT_THROW_MESSAGE(readFileBytes(missing), PictorelError, expected);
    EXPECT_THROW_MESSAGE(mapFileBytes(missing), PictorelError, expected);
    // A folder is reported like a file that cannot be opened, with the EISDIR text; only
    // readFileBytes is checked on it.
    EXPECT_THROW_MESSAGE(readFileBytes(dir.root), PictorelError,
                         "Datei " + fullPathText(dir.root) + " kann nicht geöffnet werden. " +
                             systemErrorText(EISDIR));
}

TEST(TextFile, FailsWhenReadingFails)
{
    PICTOREL_SKIP_ON_WINDOWS("no file that opens but cannot be read");
    // Opens, but reading its first page (never mapped) fails.
    const std::string expected =
        "Datei /proc/self/mem kann nicht gelesen werden. " + systemErrorText(EIO);
    // The copying reader and the mapping reader must give the same read-failure text with EIO.
    EXPECT_THROW_MESSAGE(readFileBytes("/proc/self/mem"), PictorelError, expected);
    EXPECT_THROW_MESSAGE(mapFileBytes("/proc/self/mem"), PictorelError, expected);
}

TEST(TextFile, NamedPipeWithoutWriterIsAnEmptyDocument)
{
    // Opening it must not wait for a writer that never comes.
    const pictorel::testing::Scratch dir;
    const std::filesystem::path pipe = dir.root / "full-emoji-list.html";
    // Where makeNamedPipe returns false, the test is skipped rather than failed.
    if (!makeNamedPipe(pipe)) {
        GTEST_SKIP() << "No named pipes here.";
    }
    // No writer ever opens the pipe, so the result must be an empty document.
    EXPECT_EQ(mapFileBytes(pipe).bytes, "");
}

TEST(TextFile, StopsAtTheSizeLimit)
{
    const pictorel::testing::Scratch dir;
    const auto tooLarge = [](const std::filesystem::path& file) {
        // A limit of 1024 is written as 1 KiB in the message.
        return "Datei " + fullPathText(file) + " ist größer als 1 KiB und wird nicht gelesen.";
    };
    // A file of exactly the limit is read whole, and one byte more throws for both readers, so a
    // size equal to the limit is allowed.
    const auto fits = dir.write("fits.html", std::string(1024, 'a'));
    EXPECT_EQ(readFileBytes(fits, 1024).bytes.size(), 1024u);
    EXPECT_EQ(mapFileBytes(fits, 1024).bytes.size(), 1024u);
    const auto over = dir.write("over.html", std::string(1025, 'a'));
    EXPECT_THROW_MESSAGE(readFileBytes(over, 1024), PictorelError, tooLarge(over));
    EXPECT_THROW_MESSAGE(mapFileBytes(over, 1024), PictorelError, tooLarge(over));

    // Pipes that never end: growing text, and a UTF-8 mark followed by
    // U+0000 only.
    for (const std::string& start : {"<p>abc"s, "\xEF\xBB\xBF"s + '\0'}) {
        // `more` is 4096 zero bytes after a UTF-8 mark, and otherwise 4096 / 6 * 6 = 4092 'x'
        // bytes.
        const std::string more = start.substr(0, 3) == "\xEF\xBB\xBF"
                                     ? std::string(4096, '\0')
                                     : std::string(4096 / 6 * 6, 'x');
        const EndlessPipe pipe(start, more);
        // An empty path passes over the case without failing. Only readFileBytes is checked, with
        // a 1 << 20 limit that the message shows as 1 MiB.
        if (!pipe.path().empty()) {
            const std::string message =
                "Datei " + pipe.path().string() + " ist größer als 1 MiB und wird nicht gelesen.";
            EXPECT_THROW_MESSAGE(readFileBytes(pipe.path(), 1 << 20), PictorelError, message);
        }
    }

    const std::string shown = fullPathText("/x.html");
    // fileTooLargeError is checked on its own. documentSizeLimit is written as 2 GiB, and 1000 is
    // written as 1000 Byte.
    EXPECT_EQ(fileTooLargeError("/x.html", documentSizeLimit).what(),
              "Datei " + shown + " ist größer als 2 GiB und wird nicht gelesen.");
    EXPECT_EQ(fileTooLargeError("/x.html", 1000).what(),
              "Datei " + shown + " ist größer als 1000 Byte und wird nicht gelesen.");
}

}  // namespace

#ifndef _WIN32
// Standard input as "-": a redirected file (mapped) or a pipe, each bounded
// as a file of that name would be.
TEST(TextFile, StandardInputIsReadUnderTheSameBound)
{
    const pictorel::testing::Scratch dir;
    const std::string bytes(3000, 'x');
    const std::filesystem::path file = dir.write("chart.html", bytes);
    // Standard input is duplicated first and restored with dup2 at the end, so later tests see the
    // real standard input again.
    const int saved = ::dup(STDIN_FILENO);
    const auto fromPipe = [&] {
        int ends[2];
        // All 3000 bytes are written before anything reads, which needs the pipe's buffer to hold
        // them. Closing the write end afterwards lets the reader see the end of input.
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(ends[1]);
        ::dup2(ends[0], STDIN_FILENO);
        ::close(ends[0]);
    };
    const auto fromFile = [&] {
        const int fd = ::open(file.c_str(), O_RDONLY);
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
    };
    // Each read drains standard input, so redirect() runs again before the second read. Every
    // reader meets both a pipe and a redirected file, and must accept 3000 bytes at limit 3000 and
    // throw at 2999.
    for (const auto read : {&readFileBytes, &mapFileBytes}) {
        for (const auto& redirect :
             {std::function<void()>(fromPipe), std::function<void()>(fromFile)}) {
            redirect();
            EXPECT_EQ(read(standardInputName, 3000).bytes, bytes);
            redirect();
            EXPECT_THROW(read(standardInputName, 2999), PictorelError);
        }
    }
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
}
#endif
