// Discovery and export of hostile charts against a real-shaped chart of the
// same size. Every chart is generated here; each family is run at 1 MB and
// 4 MB, so a family that grows faster than its size shows in the ratio. The
// families in namedFamilies are exported with shortcodes, which reads every
// row's name and the section titles; shortcodes of rows that all share one
// name are timed on their own, for 100,000 and 400,000 rows.
// On a busy machine compare instruction counts instead of times, one family
// and size at a time, with one iteration (--benchmark_min_time=0.000001)
// under valgrind --tool=callgrind, collecting only inside
// --toggle-collect='pictorel::loadChart*' and
// --toggle-collect='pictorel::exportEmojiPack*'.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "front/WindowExport.h"
#include "pack/Chart.h"
#include "pack/PackEngine.h"
#include "pack/detail/Shortcodes.h"
#include "platform/Errors.h"
#include "tests/support/ChartBuilder.h"

using namespace pictorel;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t MB = 1 << 20;

const std::vector<std::string> titles = {"Appl", "Goog", "Twtr"};
const std::string headerRow = "<table>\n" + testing::headerRow(titles);

// Rows as the real chart has them: number, code with the anchor, browser
// glyph, one picture per vendor, name.
std::string realShaped(std::size_t size)
{
    std::string rows;
    for (std::uint32_t row = 0; rows.size() < size; ++row) {
        char code[32];
        std::snprintf(code, sizeof code, "%x_200d_%x", 0x1F300 + row % 0x300, 0x2600 + row % 0x100);
        std::vector<std::string> cells;
        for (std::uint32_t vendor = 0; vendor < titles.size(); ++vendor) {
            cells.push_back(testing::imgOfBase64(testing::randomBase64(2000, row * 3 + vendor)));
        }
        rows += testing::row(code, cells, "emoji &amp; name");
    }
    return testing::chart(titles, rows);
}

std::string repeat(std::string_view unit, std::size_t size)
{
    std::string text;
    text.reserve(size + unit.size());
    while (text.size() < size)
        text += unit;
    return text;
}

// Half of the junk before the header row, where discovery steps through it,
// and half after it, where the export does.
std::string aroundHeader(const std::string& junk)
{
    const std::string half = junk.substr(0, junk.size() / 2);
    return half + headerRow + half + "</table>";
}

using Family = std::function<std::string(std::size_t)>;

const std::vector<std::pair<std::string, Family>>& families()
{
    static const std::vector<std::pair<std::string, Family>> families = {
        {"real_shaped", realShaped},
        {"unterminated_comments",
         [](std::size_t size) { return aroundHeader(repeat("<!-- <td> ", size)); }},
        {"tags_without_gt",
         [](std::size_t size) {
             return aroundHeader(repeat("<td <a name=1f600 <img src=x ", size));
         }},
        {"attributes_without_eq",
         [](std::size_t size) {
             return aroundHeader(repeat("<td nowrap><a name><img src>", size));
         }},
        {"quotes_never_closed",
         [](std::size_t size) {
             return aroundHeader(repeat("<tr><td><a name='1f600><td><img src=\"x>", size));
         }},
        {"amp_hash_without_semicolon",
         [](std::size_t size) {
             // One anchor name and one marked link title, each half the chart.
             const std::string refs = repeat("&#1&#x", size / 2);
             return "<tr><th><a href='../format.html#col-vendor'>" + refs +
                    "</a></th></tr>\n<tr><td><a name='" + refs + "'></a></td></tr></table>";
         }},
        {"ampersand_runs",
         [](std::size_t size) {
             // Every '&' starts a named reference look-up of up to 32 units.
             const std::string run = repeat("&", size / 2);
             return headerRow + "<tr><td><a name='" + run +
                    "'></a></td></tr>\n<tr><td>1</td><td><a name='1f600'></a></td>" +
                    "<td>x</td><td><img src='data:image/png;base64," + run + "'></td></tr></table>";
         }},
        {"header_links",
         [](std::size_t size) {
             return "<table><tr>" +
                    repeat("<th><a href='../format.html#col-vendor'>Vendor</a></th>", size) +
                    "</tr></table>";
         }},
        {"less_than_runs",
         [](std::size_t size) { return aroundHeader(repeat("<<<<<<<<<<<<<<<<", size)); }},
        {"anchors_sharing_one_far_gt",
         [](std::size_t size) { return aroundHeader(repeat("<a x", size)); }},
        {"anchor_items",
         [](std::size_t size) {
             const std::string row =
                 "<tr><td><a name='" + repeat("1f600_", 30000) + "'></a></td></tr>\n";
             return headerRow + repeat(row, size) + "</table>";
         }},
    };
    return families;
}

// Charts whose names the export reads, cells never closed above all. (With
// text between such cells every cell's name is all the text after it: the
// names alone grow with the square of the chart.)
const std::vector<std::pair<std::string, Family>>& namedFamilies()
{
    static const std::vector<std::pair<std::string, Family>> families = {
        {"real_shaped", realShaped},
        {"name_cells_never_closed",
         [](std::size_t size) { return headerRow + repeat("<td class='name'>", size); }},
        {"bigheads_never_closed",
         [](std::size_t size) {
             return repeat("<th class='bighead'>", size) + headerRow + "</table>";
         }},
    };
    return families;
}

class Scratch {
public:
    Scratch()
    {
        m_root = fs::temp_directory_path() / ("pictorel-bench-hostile-" + std::to_string(getpid()));
        fs::create_directories(m_root / outputFolderName);
    }
    ~Scratch() { fs::remove_all(m_root); }

    fs::path chart(const std::string& text) const
    {
        const fs::path file = m_root / chartFileName;
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
        return file;
    }
    fs::path output() const { return m_root / outputFolderName; }

private:
    fs::path m_root;
};

void discoverAndExport(benchmark::State& state, const Family& family, std::size_t size)
{
    Scratch scratch;
    const std::string text = family(size);
    const fs::path chart = scratch.chart(text);
    std::size_t pictures = 0;
    std::size_t failures = 0;
    for (auto _ : state) {
        Chart opened;
        try {
            loadChart(chart, opened);
        } catch (const PictorelError&) {
            ++failures;
        }
        if (!opened.read())
            continue;
        ExportSettings settings;
        settings.columnIndex = 0;
        settings.ucs4 = true;
        settings.outputFolder = scratch.output();
        try {
            pictures += exportEmojiPack(opened, settings);
        } catch (const PictorelError&) {
            ++failures;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["pictures"] =
        benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kAvgIterations);
    state.counters["failures"] =
        benchmark::Counter(static_cast<double>(failures), benchmark::Counter::kAvgIterations);
}

void exportWithShortcodes(benchmark::State& state, const Family& family, std::size_t size)
{
    Scratch scratch;
    const std::string text = family(size);
    const fs::path chart = scratch.chart(text);
    std::size_t pictures = 0;
    for (auto _ : state) {
        std::vector<Chart> charts;
        charts.push_back(openChart(chart));
        PackRequest request;
        request.columns = {ColumnRequest{0, scratch.output()}};
        request.ucs4 = true;
        request.aliases = true;
        for (const ColumnReport& column : writePack(charts, request).columns) {
            pictures += column.written;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["pictures"] =
        benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kAvgIterations);
}

// Rows whose names differ but all fold to "x", under one anchor.
void oneShortcode(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> names;
    for (std::size_t k = 0; k < rows; ++k) {
        std::string name = "x";
        for (std::size_t v = k; v > 0; v /= 20) {
            name += "!#$%()*+,-.:;?@[]^{|"[v % 20];
        }
        names.push_back(std::move(name));
    }
    for (auto _ : state) {
        ShortcodeRegistry codes;
        for (const std::string& name : names) {
            benchmark::DoNotOptimize(codes.claim(name, "1f600"));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

const int registered = [] {
    for (const auto& [name, family] : families()) {
        for (std::size_t megabytes : {1, 4}) {
            benchmark::RegisterBenchmark(
                ("hostile/" + name + "/" + std::to_string(megabytes) + "MB").c_str(),
                [family = family, megabytes](benchmark::State& state) {
                    discoverAndExport(state, family, megabytes * MB);
                })
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const auto& [name, family] : namedFamilies()) {
        for (std::size_t megabytes : {1, 4}) {
            benchmark::RegisterBenchmark(
                ("hostile_names/" + name + "/" + std::to_string(megabytes) + "MB").c_str(),
                [family = family, megabytes](benchmark::State& state) {
                    exportWithShortcodes(state, family, megabytes * MB);
                })
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("hostile_names/one_shortcode", oneShortcode)
        ->Arg(100000)
        ->Arg(400000)
        ->Unit(benchmark::kMillisecond);
    // One picture whose Base64 text is 20 MB, against a real-shaped chart of that size.
    const auto huge = [](std::size_t size) {
        return headerRow +
               testing::row("1f600", {testing::imgOfBase64(testing::randomBase64(size, 7))}) +
               "</table>";
    };
    benchmark::RegisterBenchmark("hostile/src_20MB/20MB", [huge](benchmark::State& state) {
        discoverAndExport(state, huge, 20 * MB);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("hostile/real_shaped/20MB", [](benchmark::State& state) {
        discoverAndExport(state, realShaped, 20 * MB);
    })->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
