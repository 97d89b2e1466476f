/*
 * Checks the terminal width helpers first, then ProgressLine::text. displayCells counts the
 * columns a string takes and cutToCells trims a string to a column limit. ProgressLine is built
 * from column titles and a total, and text renders a PackProgress plus the time left as one line.
 * When a width is given, titles are shortened with an ellipsis so the line fits while its read
 * share and time left stay at the end.
 */
#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

#include "platform/TerminalText.h"

namespace pictorel {
namespace {

// CJK characters and emoji take two cells each, and a ZWJ-joined pair counts as one emoji, so 2 +
// 2 = 6. FE0F widens U+263A to two cells, a combining accent adds none, and the escaped "\\x1B" is
// four literal characters.
TEST(TerminalTextTest, CountsTheCellsATerminalGives)
{
    const struct {
        const char* text;
        std::size_t cells;
    } cases[] = {
        {"Appl: 12 Bilder", 15},
        {"\u65E5\u672C\u8A9E", 6},                    // CJK
        {"\U0001F600\U0001F468\u200D\U0001F469", 6},  // emoji, joined too
        {"\u263A\uFE0F", 2},                          // text form asked to show as emoji
        {"e\u0301", 1},                               // combining accent
        {"\\x1B", 4},                                 // escaped control
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayCells(c.text), c.cells) << c.text;
    }
    // A wide character is never split: at a limit of 2, "a" (1) plus U+65E5 (2) makes 3, so only
    // "a" stays; a limit of 3 fits both.
    EXPECT_EQ(cutToCells("a\u65E5b", 2), "a");
    EXPECT_EQ(cutToCells("a\u65E5b", 3), "a\u65E5");
}

// Position 500 against the 1000 each ProgressLine below is built with gives "50 %". Each column
// gets the same picture count.
PackProgress halfRead(std::size_t columns)
{
    PackProgress progress;
    progress.position = 500;
    progress.pictures.assign(columns, 1234);
    return progress;
}

TEST(ProgressLineTest, ATerminalLineKeepsWhatIsReadAndTheTimeLeftInSight)
{
    const auto titles = [](const std::string& title, std::size_t count) {
        return std::vector<std::string>(count, title);
    };
    const struct {
        const char* what;
        std::vector<std::string> titles;
        unsigned width;
    } cases[] = {
        {"eleven columns", titles("Sample", 11), 80},
        {"CJK titles", titles("\u65E5\u672C\u8A9E\u306E\u30BF\u30A4\u30C8\u30EB", 5), 60},
        {"emoji titles", titles("\U0001F600\U0001F600\U0001F600", 9), 50},
        {"narrow terminal", titles("Appl", 2), 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgressLine line(nullptr, true, c.titles, {1000});
        const std::string shown =
            line.text(halfRead(c.titles.size()), std::chrono::seconds(10), c.width);
        // For an 80-column terminal the line may take at most 79 cells.
        EXPECT_LE(displayCells(shown), c.width - 1u) << shown;
        EXPECT_TRUE(shown.ends_with(" | 50 % gelesen | noch 0:10")) << shown;
        EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
    }
    // A line that fits stays whole.
    const ProgressLine two(nullptr, true, {"Appl", "Goog"}, {1000});
    // A line that already fits comes out the same with or without a width, so the width only ever
    // shortens.
    EXPECT_EQ(two.text(halfRead(2), std::chrono::seconds(10), 80),
              two.text(halfRead(2), std::chrono::seconds(10)));
}

}  // namespace
}  // namespace pictorel
