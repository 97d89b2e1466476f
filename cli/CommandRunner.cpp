// Running the commands: the vendor list and the export with its summary.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <set>

#include "cli/CommandLine.h"
#include "cli/ProgressLine.h"
#include "cli/TerminalText.h"
#include "pack/OutputClash.h"
#include "pack/PackExport.h"
#include "pack/PackFolders.h"
#include "pack/VendorChoice.h"
#include "platform/FileNames.h"

namespace pictorel {

namespace {

constexpr char helpHint[] = "Mehr dazu: pictorel-cli --help\n";
constexpr char outOfMemoryText[] = "Nicht genug Arbeitsspeicher.";
constexpr char chartSource[] =
    "Die Emoji-Tabelle ist Unicodes Seite \"Full Emoji List\" "
    "(https://unicode.org/emoji/charts/full-emoji-list.html), im Browser als HTML gespeichert; "
    "dazu passt die Seite mit den Hautfarben "
    "(https://unicode.org/emoji/charts/full-emoji-modifiers.html).";

// Where the listings and the summary go. Chart text in them is escaped;
// --quiet keeps the listings only.
class Console {
public:
    Console(std::FILE* out, bool quiet) : m_out(out), m_quiet(quiet) {}

    void list(const std::string& line) const { std::fputs(line.c_str(), m_out); }

    void note(const std::string& text) const
    {
        if (!m_quiet) {
            std::fputs(escapeControlsPerLine(text).c_str(), m_out);
        }
    }

    void folderMade(const std::filesystem::path& folder) const
    {
        note("Ordner " + fullPathText(folder) + " angelegt.\n");
    }

private:
    std::FILE* m_out;
    bool m_quiet;
};

// A chart that is not there gets a pointer to where charts come from.
Chart openChartHere(const std::filesystem::path& file)
{
    try {
        return openChart(file, ChartReading::Map);
    } catch (const std::runtime_error& error) {
        std::error_code ignored;
        if (std::filesystem::exists(file, ignored)) {
            throw;
        }
        const std::string message = error.what();
        throw std::runtime_error(message + (message.ends_with('.') ? " " : ". ") + chartSource);
    }
}

std::vector<std::size_t> chosenColumns(const CommandLineOptions& options,
                                       const std::vector<std::u16string>& titles)
{
    try {
        if (!options.all) {
            return chooseVendors(options.vendors, titles);
        }
    } catch (const VendorChoiceError& error) {
        throw VendorChoiceError(std::string(error.what()) + " Mehr dazu: pictorel-cli vendors");
    }
    std::vector<std::size_t> every(titles.size());
    for (std::size_t k = 0; k < every.size(); ++k) {
        every[k] = k;
    }
    return every;
}

// A title as one folder name (plainFileName: '/' and NUL become '_', and
// whatever else the system refuses); an empty title, "." and ".." become
// "Spalte N"; a name already taken (as the system compares names) gets " (N)"
// appended, N counting up from the column's index until the name is free.
std::string folderNameFor(const std::string& title, std::size_t index, std::set<std::string>& taken)
{
    std::string name = plainFileName(title);
    if (name.empty()) {
        name = "Spalte " + std::to_string(index);
    }
    std::string unique = name;
    for (std::size_t n = index; !taken.insert(fileNameKey(unique)).second; ++n) {
        unique = name + " (" + std::to_string(n) + ")";
    }
    return unique;
}

// The progress line for these columns of the charts, when one is wanted.
std::unique_ptr<ProgressLine> progressLine(const CommandLineOptions& options, std::FILE* err,
                                           const std::vector<Chart>& charts,
                                           const std::vector<std::size_t>& columns)
{
    if (options.quiet) {
        return nullptr;
    }
    std::vector<std::string> titles;
    titles.reserve(columns.size());
    for (const std::size_t k : columns) {
        titles.push_back(columnTitle(charts.front(), k));
    }
    std::vector<std::filesystem::path> files;
    files.reserve(charts.size());
    for (const Chart& chart : charts) {
        files.push_back(chart.file);
    }
    return ProgressLine::when(err, options.progress, std::move(titles), files);
}

// True when every picture of the column was written.
bool exportInto(std::vector<Chart>& charts, std::size_t index, const CommandLineOptions& options,
                const std::filesystem::path& folder, bool columnFolder, const Console& console,
                std::FILE* err)
{
    Chart& chart = charts.front();
    ExportSettings settings;
    settings.columnIndex = static_cast<std::int32_t>(index);
    settings.ucs4 = options.ucs4;
    settings.outputFolder = folder;
    settings.refuseFolderLink = columnFolder;
    std::unique_ptr<ProgressLine> progress = progressLine(options, err, charts, {index});
    if (progress) {
        settings.progress = progress->callback();
    }
    PackReport report;
    report.columns.resize(1);
    exportEmojiPack(chart, settings, &report.columns.front());
    progress.reset();
    report.columns.front().title = columnTitle(chart, index);
    report.columns.front().folder = folder;
    console.note(reportText(report));
    if (!report.ok()) {
        std::fflush(nullptr);
        std::fprintf(err, "%s\n", failureSummary(report).c_str());
        return false;
    }
    return true;
}

// Several columns, several charts or any pack option: every column in one
// walk of the rows through the pack engine, then its report.
int exportPack(std::vector<Chart>& charts, const CommandLineOptions& options,
               const Console& console, std::FILE* err)
{
    const std::vector<std::u16string>& titles = charts.front().titles;
    const std::vector<std::size_t> indexes = chosenColumns(options, titles);

    PackRequest request;
    request.ucs4 = options.ucs4;
    if (options.formats) {
        request.formats = *options.formats;
    }
    if (options.preview) {
        request.formats.insert(PackFormat::Html);
    }
    request.aliases = options.aliases;
    request.skinTones = options.skinTones.value_or(SkinTones::All);
    request.sizes = options.sizes;
    request.png = options.png;
    request.meta.name = options.name.value_or("");
    if (indexes.size() == 1 && !options.all) {
        if (createFolder(options.out)) {
            console.folderMade(options.out);
        }
        request.columns.push_back({indexes.front(), options.out, false});
    } else {
        std::set<std::string> taken;
        for (const std::size_t k : indexes) {
            const std::filesystem::path column =
                options.out / pathFromUtf8(folderNameFor(columnTitle(charts.front(), k), k, taken));
            if (createOwnFolder(options.out, column)) {
                console.folderMade(column);
            }
            request.columns.push_back({k, column, true});
        }
    }

    std::unique_ptr<ProgressLine> progress = progressLine(options, err, charts, indexes);
    if (progress) {
        request.progress = progress->callback();
    }
    refuseOverlappingOutputs(charts, request, options.report);
    const PackReport report = writePack(charts, request);
    progress.reset();
    console.note(reportText(report));
    if (options.report) {
        writeReportFile(*options.report, reportJson(report));
        if (*options.report != "-") {
            console.note("Bericht nach " + fullPathText(*options.report) + " geschrieben.\n");
        }
    }
    if (!report.ok()) {
        std::fflush(nullptr);
        std::fprintf(err, "%s\n", failureSummary(report).c_str());
        return exitFailure;
    }
    return exitSuccess;
}

int run(const CommandLineOptions& options, std::FILE* out, std::FILE* err)
{
    const Console console(out, options.quiet);
    std::vector<Chart> charts;
    if (options.charts.empty()) {
        charts.push_back(openChartHere(chartFileName));
    }
    for (const std::filesystem::path& file : options.charts) {
        charts.push_back(openChartHere(file));
    }
    Chart& chart = charts.front();
    if (options.command == Command::Vendors) {
        for (std::size_t k = 0; k < chart.titles.size(); ++k) {
            console.list(std::to_string(k) + "\t" + escapeControls(columnTitle(chart, k)) + "\n");
        }
        return exitSuccess;
    }
    if (options.needsPackEngine()) {
        return exportPack(charts, options, console, err);
    }
    if (!options.all) {
        const std::size_t index = chosenColumns(options, chart.titles).front();
        if (createFolder(options.out)) {
            console.folderMade(options.out);
        }
        return exportInto(charts, index, options, options.out, false, console, err) ? exitSuccess
                                                                                    : exitFailure;
    }
    // Column after column: each column's line follows its folder's, and a
    // column that fails leaves the ones before it written.
    std::set<std::string> taken;
    bool allWritten = true;
    for (std::size_t k = 0; k < chart.titles.size(); ++k) {
        const std::filesystem::path column =
            options.out / pathFromUtf8(folderNameFor(columnTitle(chart, k), k, taken));
        if (createOwnFolder(options.out, column)) {
            console.folderMade(column);
        }
        allWritten = exportInto(charts, k, options, column, true, console, err) && allWritten;
    }
    return allWritten ? exitSuccess : exitFailure;
}

// Help, version and completion script: printed, nothing run.
int print(const CommandLineOptions& options, std::FILE* out)
{
    if (options.command == Command::Help) {
        std::fputs(commandLineHelp().c_str(), out);
    } else if (options.command == Command::Version) {
        std::fputs("pictorel-cli " PICTOREL_VERSION "\n", out);
    } else {
        const std::string script = completionScript(options.completionShell);
        if (script.empty()) {
            throw UsageError("Ungültiger Wert \"" + options.completionShell +
                             "\" für --completion (erlaubt: bash).");
        }
        std::fputs(script.c_str(), out);
    }
    return exitSuccess;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    try {
        const CommandLineOptions options = parseCommandLine(args);
        if (options.command != Command::Vendors && options.command != Command::Export) {
            return print(options, out);
        }
        return run(options, out, err);
    } catch (const UsageError& error) {
        std::fprintf(err, "%s\n%s", escapeControls(error.what()).c_str(), helpHint);
        return exitUsage;
    } catch (const std::bad_alloc&) {
        std::fflush(out);
        std::fprintf(err, "%s\n", outOfMemoryText);
        return exitFailure;
    } catch (const std::exception& error) {
        std::fflush(out);
        std::fprintf(err, "%s\n", escapeControls(error.what()).c_str());
        return exitFailure;
    }
}

}  // namespace pictorel
