#include "platform/Console.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/FileNames.h"
#include "tests/support/ChartBuilder.h"
#include "tests/support/Scratch.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

// Messages and the report go out as UTF-8 with LF line ends into pipes and
// files on every system, and arguments arrive as the UTF-8 they were.
TEST(Console, OutputIsUtf8WithLineFeedsAndArgumentsAreUtf8)
{
    const Scratch scratch;
    const auto out = scratch.root / "out.txt";
    const auto err = scratch.root / "err.txt";
    ASSERT_EQ(runProgram(PICTOREL_CLI, {"--help"}, scratch.root, out, err), 0);
    const std::string help = readAll(out);
    EXPECT_TRUE(help.starts_with("Aufruf:\n")) << help.substr(0, 40);
    EXPECT_EQ(help.find('\r'), std::string::npos);
    EXPECT_NE(help.find("Gr\xC3\xB6\xC3\x9F"), std::string::npos);

    // A chart named in other scripts: the message names it as it was given.
    const std::string chart = "Tabelle-ä-Γ-😀.html";
    ASSERT_NE(runProgram(PICTOREL_CLI, {"vendors", "--chart", chart}, scratch.root, out, err), 0);
    const std::string message = readAll(err);
    EXPECT_NE(message.find(chart + " kann nicht ge\xC3\xB6"
                                   "ffnet werden."),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("werden. Datei oder Ordner nicht vorhanden. "), std::string::npos)
        << message;
    EXPECT_EQ(message.find('\r'), std::string::npos);
}

// On a Windows console the text reads as it was, the progress line leaves
// no control sequence the console shows as text, and the console's code page
// and modes are as they were once the program has ended.
TEST(Console, AConsoleShowsTheTextAndGetsItsSettingsBack)
{
#ifdef _WIN32
    if (GetConsoleOutputCP() == 0 && AllocConsole() == 0) {
        GTEST_SKIP() << "No console to run the program on.";
    }
    const Scratch scratch;
    writeText(scratch.root / "full-emoji-list.html", chart({"J&#246;rg"}, pictureRow("263a", 1)));
    // A buffer of its own, read back afterwards, in a legacy code page and
    // without control sequences.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const OpenFile buffer(CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                                    CONSOLE_TEXTMODE_BUFFER, nullptr));
    ASSERT_TRUE(buffer.isOpen());
    const DWORD mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    ASSERT_NE(SetConsoleMode(buffer.handle(), mode), 0);
    const UINT codePage = GetConsoleOutputCP();
    ASSERT_NE(SetConsoleOutputCP(850), 0);

    EXPECT_EQ(
        runProgramOn(PICTOREL_CLI, {"vendors"}, scratch.root, buffer.handle(), buffer.handle()), 0);
    EXPECT_EQ(runProgramOn(PICTOREL_CLI, {"export", "--vendor", "0", "--progress", "--out", "pack"},
                           scratch.root, buffer.handle(), buffer.handle()),
              0);
    EXPECT_EQ(GetConsoleOutputCP(), 850u);
    DWORD modeAfter = 0;
    EXPECT_NE(GetConsoleMode(buffer.handle(), &modeAfter), 0);
    EXPECT_EQ(modeAfter, mode);
    SetConsoleOutputCP(codePage);

    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_NE(GetConsoleScreenBufferInfo(buffer.handle(), &info), 0);
    const DWORD cells = DWORD(info.dwSize.X) * DWORD(info.dwCursorPosition.Y + 1);
    std::wstring shown(cells, L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(buffer.handle(), shown.data(), cells, COORD{0, 0}, &read);
    shown.resize(read);
    EXPECT_NE(shown.find(L"0       J\u00F6rg"), std::wstring::npos) << pathToUtf8(fs::path(shown));
    EXPECT_NE(shown.find(L"J\u00F6rg: 1 Bilder nach"), std::wstring::npos)
        << pathToUtf8(fs::path(shown));
    EXPECT_EQ(shown.find(L"[K"), std::wstring::npos) << pathToUtf8(fs::path(shown));
#else
    GTEST_SKIP() << "Consoles with code pages and modes are Windows' own.";
#endif
}

}  // namespace
}  // namespace pictorel
