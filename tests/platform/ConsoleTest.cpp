#include "platform/Console.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/FileNames.h"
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

}  // namespace
}  // namespace pictorel
