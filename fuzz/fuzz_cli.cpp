// The command line run in-process on arguments and column titles from the
// input, in a scratch folder where links and files may be planted under the
// names of the column folders: the exit code and the messages keep their
// shape, and nothing outside the scratch area changes (the canary beside it
// above all, which every planted link points to).
//
// Input: lines. "#TITLE" adds a vendor column, "@NAME" plants a link to the
// canary folder under pack/NAME, "%NAME" a plain file there, "!K" aims the
// report or the chart at one of the export's own files (plantings[K]); every
// other line is one argument. Arguments holding '/' or ".." are dropped, so
// that only what the program itself makes of them can reach outside, and
// --progress, whose lines on standard error would look like messages. The
// charts the run reads never change (any other file may take its report),
// and no file of the pack holds the report.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "fuzz/FuzzSupport.h"
#include "pack/Chart.h"
#include "tests/support/ChartBuilder.h"

using namespace pictorel;
namespace fs = std::filesystem;

namespace {

using fuzz::readFile;
using fuzz::writeFile;

fs::path root;
constexpr char canaryText[] = "must stay as it is";
constexpr std::string_view helpHint = "Mehr dazu: pictorel-cli --help\n";

// Arguments that point the report or a chart at a file the export writes
// or reads, with the copy of the chart or the link to it that they need.
struct Planting {
    std::vector<std::string> args;
    std::string chartCopy;
    std::string chartLink;
};

const Planting plantings[] = {
    {{"--report=./full-emoji-list.html"}, "", ""},
    {{"--report=chart-link"}, "", "chart-link"},
    {{"--report=pack/emoticons.txt"}, "", ""},
    {{"--report=pack/263a.png"}, "", ""},
    {{"--report=pack/index.html", "--preview"}, "", ""},
    {{"--report=pack/16/emoticons.txt", "--size=16", "--size=32"}, "", ""},
    // With the first column's title for FIRST, when it is a plain word.
    {{"--report=pack/FIRST/263a.png"}, "", ""},
    {{"--chart=pack/index.html", "--preview"}, "pack/index.html", ""},
    {{"--chart=pack/263a.png"}, "pack/263a.png", ""},
    {{"--chart=pack/emoticons.txt", "--chart=full-emoji-list.html"}, "pack/emoticons.txt", ""},
};

constexpr std::string_view reportStart = "{\"ok\":";

bool holdsReport(const fs::path& file) { return readFile(file).starts_with(reportStart); }

// No file the pack writes holds the report: in every folder with a picture
// of the pack (any PNG) or its emoticons.txt, no picture, no emoticons.txt (when the default
// formats are written) and no index.html (with --preview) begins as the
// report does. Links are not followed.
void checkPackFiles(const fs::path& area, bool defaultFormats, bool preview)
{
    for (auto it = fs::recursive_directory_iterator(area); it != fs::recursive_directory_iterator();
         ++it) {
        if (!it->is_directory() || it->is_symlink()) {
            continue;
        }
        // A pack's emoticons.txt begins with a byte order mark.
        bool pictures = false;
        for (const auto& entry : fs::directory_iterator(it->path())) {
            const std::string name = entry.path().filename();
            const std::string bytes =
                entry.is_regular_file() && !entry.is_symlink() ? readFile(entry.path()) : "";
            pictures = pictures || bytes.starts_with("\x89PNG") ||
                       (name == "emoticons.txt" && bytes.starts_with("\xEF\xBB\xBF"));
        }
        if (!pictures) {
            continue;
        }
        for (const auto& entry : fs::directory_iterator(it->path())) {
            const std::string name = entry.path().filename();
            if (entry.is_regular_file() && !entry.is_symlink() &&
                (name.ends_with(".png") || (defaultFormats && name == "emoticons.txt") ||
                 (preview && name == "index.html"))) {
                FUZZ_CHECK(!holdsReport(entry.path()));
            }
        }
    }
}

// Two rows with a 1x1 PNG in every column, so that every size and format
// writes a picture.
std::string chartWith(const std::vector<std::string>& titles)
{
    const std::vector<std::string> cells(titles.size(), testing::img(testing::onePixelPng()));
    return testing::chart(titles, testing::row("263a", cells) + testing::row("1f600", cells));
}

// The charts a run of `args` reads, as the program itself reads its
// arguments, with what they hold now; none when it reads no chart.
std::vector<std::pair<fs::path, std::string>> chartsRead(const std::vector<std::string>& args)
{
    std::vector<fs::path> files;
    try {
        const CommandLineOptions options = parseCommandLine(args);
        if (options.command == Command::Vendors || options.command == Command::Export) {
            files = options.charts.empty() ? std::vector<fs::path>{chartFileName} : options.charts;
        }
    } catch (const std::exception&) {
    }
    std::vector<std::pair<fs::path, std::string>> charts;
    for (const fs::path& file : files) {
        std::error_code error;
        if (fs::is_regular_file(file, error)) {
            charts.emplace_back(file, readFile(file));
        }
    }
    return charts;
}

bool endsInOneLine(const std::string& text)
{
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

struct Captured {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&data, &size);
    ~Captured() { std::free(data); }
    std::string text()
    {
        std::fflush(stream);
        std::string copy(data, size);
        std::fclose(stream);
        stream = nullptr;
        return copy;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    root = fuzz::scratchPath("pictorel-fuzz-cli-");
    fs::create_directories(root / "canary");
    writeFile(root / "canary" / "keep.txt", canaryText);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> titles;
    std::vector<std::string> links;
    std::vector<std::string> files;
    std::vector<std::string> args;
    std::vector<const Planting*> planted;
    bool hasOut = false;
    for (std::size_t start = 0; start <= input.size();) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        const std::string line(input.substr(start, end - start));
        start = end + 1;
        if (line.starts_with('#')) {
            titles.push_back(line.substr(1));
        } else if (line.starts_with('!')) {
            // "!0" … "!9" name the plantings; any other byte wraps round.
            const unsigned k = line.size() > 1 ? static_cast<unsigned char>(line[1]) - 48u : 0u;
            planted.push_back(&plantings[k % std::size(plantings)]);
        } else if (line.starts_with('@') || line.starts_with('%')) {
            const std::string name = line.substr(1);
            if (!name.empty() && name != "." && name != ".." && name.find('/') == name.npos &&
                name.find('\0') == name.npos) {
                (line[0] == '@' ? links : files).push_back(name);
            }
        } else if (line.find('/') == line.npos && line.find("..") == line.npos &&
                   !line.starts_with("--progress") && args.size() < 16) {
            hasOut = hasOut || line.starts_with("--out");
            args.push_back(line);
        }
    }
    if (titles.size() > 12 || links.size() + files.size() > 12 || planted.size() > 3) {
        return -1;
    }
    const bool plainFirst = !titles.empty() && !titles.front().empty() &&
                            std::all_of(titles.front().begin(), titles.front().end(),
                                        [](char c) { return std::isalnum(c) != 0; });
    for (const Planting* planting : planted) {
        for (std::string arg : planting->args) {
            if (const std::size_t at = arg.find("FIRST"); at != arg.npos) {
                if (!plainFirst) {
                    continue;
                }
                arg.replace(at, 5, titles.front());
            }
            args.push_back(arg);
        }
    }
    // Never the default beside this program: that lies outside the scratch area.
    if (!hasOut) {
        args.push_back("--out=pack");
    }

    const fs::path area = root / "area";
    fs::remove_all(area);
    fs::create_directories(area / "pack");
    const std::string chart = chartWith(titles);
    writeFile(area / "full-emoji-list.html", chart);
    for (const Planting* planting : planted) {
        if (!planting->chartCopy.empty()) {
            writeFile(area / planting->chartCopy, chart);
        }
        if (!planting->chartLink.empty()) {
            std::error_code ignored;
            fs::create_symlink("full-emoji-list.html", area / planting->chartLink, ignored);
        }
    }
    for (const std::string& name : links) {
        std::error_code ignored;
        fs::create_directory_symlink("../../canary", area / "pack" / name, ignored);
    }
    for (const std::string& name : files) {
        writeFile(area / "pack" / name, "planted");
    }

    const fs::path before = fs::current_path();
    fs::current_path(area);
    const std::vector<std::pair<fs::path, std::string>> charts = chartsRead(args);
    Captured out;
    Captured err;
    const int status = runCommandLine(args, out.stream, err.stream);
    // The charts the run read stay as they were.
    for (const auto& [file, bytes] : charts) {
        FUZZ_CHECK(readFile(file) == bytes);
    }
    fs::current_path(before);
    const std::string printed = out.text();
    const std::string message = err.text();

    if (status == exitUsage) {
        FUZZ_CHECK(printed.empty());
        FUZZ_CHECK(message.ends_with(helpHint));
        FUZZ_CHECK(endsInOneLine(message.substr(0, message.size() - helpHint.size())));
    } else if (status == exitFailure) {
        FUZZ_CHECK(endsInOneLine(message));
    } else {
        FUZZ_CHECK(status == exitSuccess);
        FUZZ_CHECK(message.empty());
    }

    // The pack's files hold no report.
    const auto given = [&args](std::string_view start) {
        return std::any_of(args.begin(), args.end(),
                           [start](const std::string& arg) { return arg.starts_with(start); });
    };
    checkPackFiles(area, !given("--format"), given("--preview"));

    // Nothing outside the scratch area changed.
    std::set<std::string> rootEntries;
    for (const auto& entry : fs::directory_iterator(root)) {
        rootEntries.insert(entry.path().filename());
    }
    FUZZ_CHECK((rootEntries == std::set<std::string>{"area", "canary"}));
    FUZZ_CHECK(readFile(root / "canary" / "keep.txt") == canaryText);
    FUZZ_CHECK(std::distance(fs::directory_iterator(root / "canary"), fs::directory_iterator()) ==
               1);
    for (const std::string& name : files) {
        FUZZ_CHECK(!fs::is_regular_file(area / "pack" / name) ||
                   readFile(area / "pack" / name) == "planted" ||
                   readFile(area / "pack" / name).empty() == false);
    }
    return 0;
}
