// The pack engine's walk: every column with every format in one walk against
// column 0 alone, per column written, and generated charts with N against 2N
// columns, from 4 to 240 (the time should double, not quadruple), through
// writePack and through the command line's `export --all`. With --export it
// is the driver bench/compare_pil.sh times: column 0 of CHART at SIZE into OUT.
//
// usage: bench_pack [CHART]               the figures (generated charts only without CHART)
//        bench_pack --export CHART OUT SIZE
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "pack/Messages.h"
#include "pack/PackEngine.h"
#include "platform/Errors.h"
#include "tests/support/ChartBuilder.h"

using namespace pictorel;
namespace fs = std::filesystem;

namespace {

// Gives each process its own temporary folder, named by its pid. The folder is created on
// construction and removed with everything in it on destruction, so main leaves no files behind
// whether it returns or throws.
struct Scratch {
    fs::path root = fs::temp_directory_path() / ("bench-pack-" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(root); }
    ~Scratch() { fs::remove_all(root); }
};

// Each listed column gets its own subfolder named by its index, created before the request is
// returned. For example, columns {0, 2} under out write into out/0 and out/2.
PackRequest requestFor(const std::vector<std::size_t>& columns, const fs::path& out,
                       const PackFormatSet& formats)
{
    PackRequest request;
    request.ucs4 = true;
    request.formats = formats;
    for (const std::size_t k : columns) {
        const fs::path folder = out / std::to_string(k);
        fs::create_directories(folder);
        request.columns.push_back({k, folder});
    }
    return request;
}

// Median seconds of `runs` runs of writePack into fresh folders.
double timeRuns(std::vector<Chart>& charts, const std::vector<std::size_t>& columns,
                const PackFormatSet& formats, const fs::path& root, int runs)
{
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        // Clearing the output before each run keeps every run writing into fresh folders.
        // requestFor recreates them before the clock starts, so creating folders is not timed.
        fs::remove_all(root / "out");
        const PackRequest request = requestFor(columns, root / "out", formats);
        const auto start = std::chrono::steady_clock::now();
        writePack(charts, request);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // With three runs the sorted index 1 is the middle value, so one slow run cannot move the
    // result. With an even count the upper of the two middle values is taken.
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// Gives the indices 0 to n-1, so n = 4 gives {0, 1, 2, 3}.
std::vector<std::size_t> firstColumns(std::size_t n)
{
    std::vector<std::size_t> columns(n);
    for (std::size_t k = 0; k < n; ++k) {
        columns[k] = k;
    }
    return columns;
}

// These are the seven formats behind the "every format" figures.
const PackFormatSet everyFormat = {PackFormat::Emoticons, PackFormat::Pidgin,     PackFormat::Psi,
                                   PackFormat::Adium,     PackFormat::Mattermost, PackFormat::Json,
                                   PackFormat::Html};

// A chart of `rows` rows and `columns` columns with a small picture in every
// cell, or with `onePerRow` in one cell of each row (the next column each
// row, a dash in the others).
void writeGeneratedChart(const fs::path& file, std::size_t columns, std::size_t rows,
                         bool onePerRow)
{
    // Small pictures keep the measurement on the walk.
    const std::string picture = testing::img(testing::onePixelPng());
    std::vector<std::string> titles;
    for (std::size_t k = 0; k < columns; ++k) {
        titles.push_back("V" + std::to_string(k));
    }
    std::string text;
    std::vector<std::string> cells(columns);
    for (std::size_t r = 0; r < rows; ++r) {
        char anchor[16];
        // The row's anchor is the hex of 0x1000 + r: row 0 gives "1000" and row 255 gives "10ff".
        // Sixteen chars hold any 32-bit hex value and its terminator.
        std::snprintf(anchor, sizeof anchor, "%x", static_cast<unsigned>(0x1000 + r));
        for (std::size_t k = 0; k < columns; ++k) {
            // With onePerRow, row r has its picture in column r % columns and a dash elsewhere.
            // With 30 columns, row 31 lands in column 1, so each of the 30 columns gets 3000 / 30
            // = 100 pictures.
            cells[k] = onePerRow && k != r % columns ? "\u2014" : picture;
        }
        text += testing::row(anchor, cells, "emoji " + std::to_string(r));
    }
    std::ofstream(file, std::ios::binary) << testing::chart(titles, text);
}

// Median seconds of `runs` runs of `pictorel-cli export --all` on `chart`,
// in this process, into fresh folders.
double timeCommandLine(const fs::path& chart, const fs::path& root, int runs)
{
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        fs::remove_all(root / "out");
        const auto start = std::chrono::steady_clock::now();
        // This runs the command line in this process with its own stdout and stderr. --quiet keeps
        // progress output out of the timing.
        const int status = runCommandLine({"export", "--all", "--quiet", "--chart", chart.string(),
                                           "--out", (root / "out").string()},
                                          stdout, stderr);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // The run's time is recorded before the status is checked. A failure throws, and main's
        // handler prints the message and returns 1.
        if (status != 0) {
            throw std::runtime_error("export --all failed");
        }
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// Writes only column 0 at the one size given and prints the report's text. The exit status is 0
// only when report.ok() holds.
int exportDriver(const fs::path& chart, const fs::path& out, int size)
{
    std::vector<Chart> charts;
    charts.push_back(openChart(chart));
    PackRequest request;
    request.ucs4 = true;
    request.columns = {{0, out}};
    request.sizes = {size};
    const PackReport report = writePack(charts, request);
    std::fputs(reportText(report).c_str(), stdout);
    return report.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        // The driver runs only with exactly five arguments. std::atoi turns a SIZE that is not a
        // number into 0.
        if (argc == 5 && std::string(argv[1]) == "--export") {
            return exportDriver(argv[2], argv[3], std::atoi(argv[4]));
        }
        Scratch scratch;
        const int runs = 3;
        // A chart argument adds three figures before the generated series: column 0 with
        // emoticons.txt only, column 0 with every format, and all columns with every format. The
        // column count is the number of titles in the opened chart.
        if (argc > 1) {
            std::vector<Chart> charts;
            charts.push_back(openChart(argv[1]));
            const std::size_t n = charts.front().titles.size();
            const double alone = timeRuns(charts, {0}, {PackFormat::Emoticons}, scratch.root, runs);
            const double aloneAll = timeRuns(charts, {0}, everyFormat, scratch.root, runs);
            const double all = timeRuns(charts, firstColumns(n), everyFormat, scratch.root, runs);
            std::printf("%s, %zu columns, median of %d runs\n", argv[1], n, runs);
            std::printf("  column 0, emoticons.txt only      %8.3f s\n", alone);
            std::printf("  column 0, every format            %8.3f s\n", aloneAll);
            std::printf("  all %zu columns, every format      %8.3f s  (%.3f s per column)\n", n,
                        all, all / static_cast<double>(n));
        }
        // Within each series the column counts double from one step to the next. Each time is
        // divided by the one before it: a ratio near 2 means the walk grows linearly with the
        // columns, and near 4 means it grows with their square.
        const struct {
            std::size_t rows;
            bool onePerRow;
            std::vector<std::size_t> columns;
        } series[] = {{4000, false, {4, 8, 16}}, {3000, true, {30, 60, 120, 240}}};
        for (const auto& generated : series) {
            std::printf(
                "generated chart, %zu rows, %s, every column, emoticons.txt, median of %d "
                "runs\n",
                generated.rows,
                generated.onePerRow ? "one picture per row" : "a picture in every cell", runs);
            // Starting at 0 leaves the first column count of each series without a ratio. After
            // that, each step is compared with the one just before it.
            double previous = 0;
            double previousCli = 0;
            for (const std::size_t columns : generated.columns) {
                const fs::path file =
                    scratch.root / ("generated-" + std::to_string(columns) + ".html");
                writeGeneratedChart(file, columns, generated.rows, generated.onePerRow);
                std::vector<Chart> charts;
                charts.push_back(openChart(file));
                const double seconds = timeRuns(charts, firstColumns(columns),
                                                {PackFormat::Emoticons}, scratch.root, runs);
                std::printf("  %3zu columns %8.3f s", columns, seconds);
                if (previous > 0) {
                    std::printf("  (x%.2f for twice the columns)", seconds / previous);
                }
                std::printf("\n");
                previous = seconds;
                // Only the one-picture-per-row series also times `export --all`, with its own
                // chain of ratios in previousCli.
                if (generated.onePerRow) {
                    const double cli = timeCommandLine(file, scratch.root, runs);
                    std::printf("      export --all %8.3f s", cli);
                    if (previousCli > 0) {
                        std::printf("  (x%.2f for twice the columns)", cli / previousCli);
                    }
                    std::printf("\n");
                    previousCli = cli;
                }
            }
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
