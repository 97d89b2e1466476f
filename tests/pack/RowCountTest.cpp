/*
 * Tests countModeRows, which counts a chart's emoji rows usable under UCS-2 and under UCS-4. The
 * tests write small charts to a scratch directory with the ChartBuilder helpers, open them, and
 * compare both counts.
 */
#include "pack/RowCount.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ChartBuilder.h"
#include "tests/support/Scratch.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

TEST(RowCount, CountsTheRowsEachModeAccepts)
{
    const struct {
        std::string rows;
        std::size_t ucs2;
        std::size_t ucs4;
    } cases[] = {
        {pictureRow("263a", 2), 1, 1},
        {pictureRow("263a_fe0f", 2), 1, 1},
        {pictureRow("1f600", 2), 0, 1},
        // The digits written decide, not the value.
        {pictureRow("000a9", 2), 0, 1},
        {pictureRow("1f44b_1f3fb", 2), 0, 1},
        // A row counts whatever its pictures: none, or only a dash.
        {row("2764", {"—", "—"}), 1, 1},
        {row("2764", {}), 1, 1},
        // No anchor, or one that names no emoji.
        {"<tr><td>1</td><td>x</td></tr>\n", 0, 0},
        {pictureRow("top", 2), 0, 0},
        {pictureRow("263a", 2) + pictureRow("1f600", 2) + pictureRow("2b50", 1), 2, 3},
    };
    const Scratch dir;
    for (const auto& c : cases) {
        const Chart loaded =
            openChart(dir.write("full-emoji-list.html", chart({"Appl", "Goog"}, c.rows)));
        const ModeCounts counts = countModeRows(loaded);
        EXPECT_EQ(counts.ucs2, c.ucs2) << c.rows;
        EXPECT_EQ(counts.ucs4, c.ucs4) << c.rows;
    }
}

TEST(RowCount, StopsAtTheTableEndAndCountsAgain)
{
    const Scratch dir;
    // The second table after the first must not be counted, so UCS-2 stays at 1.
    const Chart loaded = openChart(dir.write(
        "full-emoji-list.html",
        chart({"Appl"}, pictureRow("263a", 1), "<table>" + pictureRow("2b50", 1) + "</table>")));
    // Counting twice on the same chart gives the same result.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(countModeRows(loaded).ucs2, 1u);
    }
}

TEST(RowCount, AChartNotReadCountsNothing)
{
    // A default Chart that was never opened.
    const Chart unread;
    EXPECT_EQ(countModeRows(unread).ucs4, 0u);
}

}  // namespace
}  // namespace pictorel
