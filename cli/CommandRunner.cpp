// Running the commands: the vendor list and the export with its summary.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <new>

#include "cli/CommandLine.h"
#include "cli/Messages.h"
#include "cli/ProgressLine.h"
#include "pack/About.h"
#include "pack/Chart.h"
#include "pack/ChartFetch.h"
#include "pack/Messages.h"
#include "pack/OutputClash.h"
#include "pack/PackFolders.h"
#include "platform/Console.h"
#include "platform/FileNames.h"
#include "platform/TerminalText.h"

namespace pictorel {

namespace {

// The download's progress on a terminal, rewritten in place.
class DownloadLine {
public:
    explicit DownloadLine(std::FILE* err) : m_err(isTerminal(err) ? err : nullptr) {}
    ~DownloadLine()
    {
        if (m_err != nullptr && m_shown) {
            std::fputs("\r\x1b[K", m_err);
            std::fflush(m_err);
        }
    }
    DownloadLine(const DownloadLine&) = delete;
    DownloadLine& operator=(const DownloadLine&) = delete;

    void show(const std::string& name, const FetchProgress& progress)
    {
        const auto now = std::chrono::steady_clock::now();
        if (m_err == nullptr || (m_shown && now - m_last < std::chrono::milliseconds(200))) {
            return;
        }
        m_last = now;
        m_shown = true;
        std::fprintf(m_err, "\r%s: %s\x1b[K", name.c_str(), fetchProgressText(progress).c_str());
        std::fflush(m_err);
    }

private:
    std::FILE* m_err;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_last;
};

// Brings the chart at `address` up to date as `file`, saying so on `notes`.
void download(const std::string& address, const std::filesystem::path& file, const Console& notes,
              std::FILE* err)
{
    FetchRequest request;
    request.address = address;
    request.file = file;
    const std::string name = pathToUtf8(file.filename());
    FetchResult result;
    {
        DownloadLine line(err);
        request.progress = [&line, &name](const FetchProgress& progress) {
            line.show(name, progress);
        };
        result = fetchChart(request);
    }
    notes.note(fetchedText(address, file, result));
}

int fetchCharts(const CommandLineOptions& options, std::FILE* out, std::FILE* err)
{
    createFolder(options.fetchFolder);
    std::string from = options.fetchFrom;
    if (!from.ends_with('/')) {
        from += '/';
    }
    std::vector<std::string> names{chartFileName};
    if (options.fetchSkinTones) {
        names.emplace_back(skinToneChartFileName);
    }
    for (const std::string& name : names) {
        download(from + name, options.fetchFolder / name, Console(out), err);
    }
    return exitSuccess;
}

// A chart given as an address is fetched into the current folder first,
// said on standard error: standard output keeps the listing alone.
std::filesystem::path chartHere(const std::filesystem::path& given, const std::string& address,
                                std::FILE* err)
{
    if (address.empty()) {
        return given;
    }
    std::filesystem::path file = pathFromUtf8(fileNameOfAddress(address));
    download(address, file, Console(err), err);
    return file;
}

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
        throw std::runtime_error(message + (message.ends_with('.') ? " " : ". ") +
                                 chartSourceText());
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
        throw VendorChoiceError(std::string(error.what()) + " " + moreAboutText("vendors"));
    }
    std::vector<std::size_t> every(titles.size());
    for (std::size_t k = 0; k < every.size(); ++k) {
        every[k] = k;
    }
    return every;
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

// A chosen column's folder: made here or there already, or left out, with
// the reason, when it cannot be made.
struct ColumnFolder {
    std::size_t index = 0;
    std::filesystem::path folder;
    bool made = false;
    std::string leftOut;
};

// With `own` a folder per column inside the output folder, named after its
// title. Without, the output folder itself for the one column.
std::vector<ColumnFolder> columnFolders(const Chart& chart, const CommandLineOptions& options,
                                        const std::vector<std::size_t>& indexes, bool own)
{
    std::vector<ColumnFolder> folders;
    if (!own) {
        folders.push_back({indexes.front(), options.out, false, ""});
        return folders;
    }
    ColumnFolderNames names;
    for (const std::size_t k : indexes) {
        ColumnFolder& column = folders.emplace_back();
        column.index = k;
        column.folder = options.out / pathFromUtf8(names.next(columnTitle(chart, k), k));
    }
    return folders;
}

// Makes the folders; a column whose folder cannot be made is left out and
// the others are written. An output folder that cannot be made stops the
// export before any column.
void makeFolders(std::vector<ColumnFolder>& folders, const CommandLineOptions& options, bool own)
{
    if (!own) {
        folders.front().made = createFolder(options.out);
        return;
    }
    createFolder(options.out);
    for (ColumnFolder& column : folders) {
        try {
            column.made = createOwnFolder(options.out, column.folder);
        } catch (const PictorelError& error) {
            column.leftOut = error.what();
        }
    }
}

// The line for standard error when anything was left out, else empty.
std::string leftOutSummary(const std::vector<ColumnFolder>& folders, const PackReport& report)
{
    std::string summary;
    std::size_t columns = 0;
    for (const ColumnFolder& column : folders) {
        if (!column.leftOut.empty() && columns++ == 0) {
            summary = column.leftOut;
        }
    }
    if (columns > 0) {
        summary = columnsLeftOutText(columns, summary);
    }
    const std::string pictures = failureSummary(report);
    if (!pictures.empty()) {
        summary += (summary.empty() ? "" : " ") + pictures;
    }
    return summary;
}

// Every chosen column in one walk of the rows through the pack engine, then
// its report. A column whose folder cannot be made is named and left out.
int exportPack(std::vector<Chart>& charts, const CommandLineOptions& options,
               const Console& console, std::FILE* err)
{
    const std::vector<std::size_t> indexes = chosenColumns(options, charts.front().titles);
    refuseDeviceNames(options.out, options.report);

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
    request.filter = options.filter;
    request.meta.name = options.name.value_or("");
    request.meta.version = charts.front().version;
    request.listRows = options.report.has_value();
    request.prune = options.prune;
    const bool own = options.all || indexes.size() > 1;
    std::vector<ColumnFolder> folders = columnFolders(charts.front(), options, indexes, own);
    // Outputs that would overwrite a chart or one another are refused before
    // any folder is made.
    PackRequest planned = request;
    for (const ColumnFolder& column : folders) {
        planned.columns.push_back({column.index, column.folder, own});
    }
    refuseOverlappingOutputs(charts, planned, options.report);
    makeFolders(folders, options, own);
    // Every column without pack options lists each folder just before its
    // column's line, as when each column had an export of its own.
    const bool listTogether = options.all && options.plainExport();
    std::vector<std::size_t> written;
    for (const ColumnFolder& column : folders) {
        if (column.leftOut.empty()) {
            if (column.made && !listTogether) {
                console.note(folderMadeText(column.folder));
            }
            request.columns.push_back({column.index, column.folder, own});
            written.push_back(column.index);
        }
    }
    const auto listFolder = [&](const ColumnFolder& column) {
        if (column.made && listTogether) {
            console.note(folderMadeText(column.folder));
        }
    };

    std::unique_ptr<ProgressLine> progress = progressLine(options, err, charts, written);
    if (progress) {
        request.progress = progress->callback();
    }
    PackReport report;
    try {
        // A report that cannot be written fails now, not after the pack.
        if (options.report) {
            checkReportFile(*options.report);
        }
        if (!request.columns.empty()) {
            report = writePack(charts, request);
        }
    } catch (...) {
        progress.reset();
        std::for_each(folders.begin(), folders.end(), listFolder);
        throw;
    }
    progress.reset();
    std::size_t next = 0;
    for (const ColumnFolder& column : folders) {
        listFolder(column);
        if (!column.leftOut.empty()) {
            report.leftOutColumns.push_back({column.index,
                                             columnTitle(charts.front(), column.index),
                                             column.folder, column.leftOut});
            console.note(
                columnLeftOutText(columnTitle(charts.front(), column.index), column.leftOut));
            continue;
        }
        PackReport one;
        one.columns.push_back(report.columns[next++]);
        console.notes(reportText(one, escapeControls));
    }
    if (options.report) {
        writeReportFile(*options.report, reportJson(report));
        if (*options.report != "-") {
            console.note(reportWrittenText(*options.report));
        }
    }
    const std::string summary = leftOutSummary(folders, report);
    if (!summary.empty()) {
        std::fflush(nullptr);
        writeText(err, escapeControls(summary) + "\n");
        return exitFailure;
    }
    return exitSuccess;
}

int run(const CommandLineOptions& options, std::FILE* out, std::FILE* err)
{
    const Console console(out, options.quiet);
    if (options.command == Command::Fetch) {
        return fetchCharts(options, out, err);
    }
    std::vector<Chart> charts;
    if (options.charts.empty()) {
        charts.push_back(openChartHere(chartFileName));
    }
    for (std::size_t k = 0; k < options.charts.size(); ++k) {
        const std::string address =
            k < options.chartAddresses.size() ? options.chartAddresses[k] : std::string();
        charts.push_back(openChartHere(chartHere(options.charts[k], address, err)));
    }
    Chart& chart = charts.front();
    if (options.command == Command::Vendors) {
        // On standard error: the listing stays one column per line.
        if (!chart.version.empty()) {
            std::fprintf(err, "%s\n", chartVersionText(chart.version).c_str());
        }
        for (std::size_t k = 0; k < chart.titles.size(); ++k) {
            const std::string title = columnTitle(chart, k);
            const std::string_view name = vendorName(title);
            console.list(std::to_string(k) + "\t" + escapeControls(title) +
                         (name.empty() ? "" : "\t" + std::string(name)) + "\n");
        }
        return exitSuccess;
    }
    return exportPack(charts, options, console, err);
}

// Help, version and completion script: printed, nothing run.
int print(const CommandLineOptions& options, std::FILE* out)
{
    if (options.command == Command::Help) {
        writeText(out, commandLineHelp());
    } else if (options.command == Command::Version) {
        writeText(out, versionText("pictorel-cli"));
    } else {
        const std::string script = completionScript(options.completionShell);
        if (script.empty()) {
            throw UsageError(invalidValueText(options.completionShell, "--completion", "bash"));
        }
        writeText(out, script);
    }
    return exitSuccess;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    try {
        const CommandLineOptions options = parseCommandLine(args);
        if (options.command == Command::FontInstall) {
            return runFontInstall(options, out);
        }
        if (options.command == Command::Help || options.command == Command::Version ||
            options.command == Command::Completion) {
            return print(options, out);
        }
        return run(options, out, err);
    } catch (const UsageError& error) {
        writeText(err, escapeControls(error.what()) + "\n" + moreAboutText("--help") + "\n");
        return exitUsage;
    } catch (const std::bad_alloc&) {
        std::fflush(out);
        writeText(err, outOfMemoryText);
        writeText(err, "\n");
        return exitFailure;
    } catch (const std::exception& error) {
        std::fflush(out);
        writeText(err, escapeControls(error.what()) + "\n");
        return exitFailure;
    }
}

}  // namespace pictorel
