/*
 * Checks the guards that decide where a pack and its report may go. refuseOverlappingOutputs must
 * throw PictorelError when the report path names a chart, reaches one through a symbolic link or a
 * dot segment, or lands on a file the pack writes into its column folder. It must also throw when
 * a chart sits at such a file. writeReportFile must write through a link, into a named pipe and to
 * the null device without putting a regular file in their place. Cases the platform cannot set up,
 * such as links or pipes, are skipped inside each test rather than failed.
 */
#include "pack/OutputClash.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "tests/support/ChartBuilder.h"
#include "tests/support/Scratch.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

// Builds a Chart carrying nothing but its file path, which is all these cases vary.
Chart chartAt(const fs::path& file)
{
    Chart chart;
    chart.file = file;
    return chart;
}

TEST(OutputClashTest, RefusesAnOutputThatIsAChartOrAFileOfThePack)
{
    Scratch scratch;
    const fs::path pack = scratch.root / "pack";
    fs::create_directories(pack);
    writeText(scratch.root / "chart.html", "x");
    // makeSymlink returns false where links cannot be made; the link case is then skipped below
    // rather than failed.
    const bool links = makeSymlink(scratch.root / "chart.html", scratch.root / "link.html");
    writeText(pack / "index.html", "x");
    PackRequest request;
    request.formats.insert(PackFormat::Html);
    // Column 0 writes the Html format into pack, so the check treats index.html, emoticons.txt and
    // pictures such as 1f600.png in that folder as the pack's own files.
    request.columns = {{0, pack, false}};
    // Each case gives the chart's file, the report path (nullopt for none) and whether the pair
    // must be refused; the last three show that a separate report, "-" and a chart beside the
    // pack's files all pass.
    const struct {
        fs::path chart;
        std::optional<fs::path> report;
        bool refused;
    } cases[] = {
        {scratch.root / "chart.html", scratch.root / "chart.html", true},
        {scratch.root / "chart.html", scratch.root / "link.html", true},
        {scratch.root / "chart.html", scratch.root / "." / "chart.html", true},
        {scratch.root / "chart.html", pack / "emoticons.txt", true},
        {scratch.root / "chart.html", pack / "1f600.png", true},
        {pack / "index.html", std::nullopt, true},
        {scratch.root / "chart.html", scratch.root / "report.json", false},
        {scratch.root / "chart.html", fs::path("-"), false},
        {pack / "chart.html", pack / "report.json", false},
    };
    for (const auto& c : cases) {
        // Names the case in any failure message, with an empty report part when none is asked for.
        SCOPED_TRACE(c.chart.string() + " " + c.report.value_or("").string());
        if (!links && c.report == scratch.root / "link.html") {
            continue;  // no symbolic links here (Windows without the right)
        }
        std::vector<Chart> charts;
        charts.push_back(chartAt(c.chart));
        if (c.refused) {
            EXPECT_THROW(refuseOverlappingOutputs(charts, request, c.report), PictorelError);
        } else {
            EXPECT_NO_THROW(refuseOverlappingOutputs(charts, request, c.report));
        }
    }
}

// The report is written the way shell redirection would write it: through a link into its target,
// into a pipe a reader drains, and onto the null device, leaving the thing at the path as it was.
TEST(OutputClashTest, WritesTheReportLikeARedirection)
{
    Scratch scratch;
    writeText(scratch.root / "target.json", "old");
    if (makeSymlink(scratch.root / "target.json", scratch.root / "link.json")) {
        writeReportFile(scratch.root / "link.json", "{}");
        // The link must still be a link afterwards, with the text landing in its target.
        EXPECT_TRUE(fs::is_symlink(scratch.root / "link.json"));
        EXPECT_EQ(readAll(scratch.root / "target.json"), "{}");
    }

    if (makeNamedPipe(scratch.root / "fifo")) {
        std::string read;
        // Opening a pipe for writing waits for a reader, so reading runs on its own thread before
        // the write starts.
        std::thread reader([&] { read = readAll(scratch.root / "fifo"); });
        writeReportFile(scratch.root / "fifo", "{\"ok\":true}");
        reader.join();
        EXPECT_EQ(read, "{\"ok\":true}");
        // The pipe is still a pipe afterwards, not a regular file put in its place.
        EXPECT_EQ(fs::status(scratch.root / "fifo").type(), fs::file_type::fifo);
    }

    EXPECT_NO_THROW(writeReportFile(nullDevice(), "{}"));
    std::error_code error;
    // The error_code overload keeps status from throwing where the null device reports none;
    // either way it must not have become a regular file.
    EXPECT_NE(fs::status(nullDevice(), error).type(), fs::file_type::regular);
}

}  // namespace
}  // namespace pictorel
