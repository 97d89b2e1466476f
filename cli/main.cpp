// pictorel-cli: the vendor columns and the emoji pack export from a shell.
#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "pack/PackExport.h"
#include "pack/VendorColumns.h"
#include "platform/Errors.h"
#include "text/Encoding.h"

namespace {

using namespace pictorel;

constexpr char usageText[] =
    "Aufruf:\n"
    "  pictorel-cli vendors [--chart DATEI]\n"
    "  pictorel-cli export (--vendor INDEX|TITEL | --all) [--mode ucs2|ucs4]\n"
    "                      [--chart DATEI] [--out ORDNER]\n"
    "  pictorel-cli --help\n"
    "\n"
    "vendors   listet die Herstellerspalten der Emoji-Tabelle: Index, Tabulator, Titel.\n"
    "export    schreibt ein PNG je Emoji der Spalte und die Datei emoticons.txt.\n"
    "  --vendor  die Spalte, als Index (ab 0) oder als Titel\n"
    "  --all     jede Spalte, jede in einen eigenen Unterordner des Ausgabeordners\n"
    "  --mode    ucs2 (Standard: nur Emoji ohne Ersatzzeichenpaare) oder ucs4 (alle)\n"
    "  --chart   die Emoji-Tabelle (Standard: full-emoji-list.html im aktuellen Ordner)\n"
    "  --out     der Ausgabeordner (Standard: emoticons neben dem Programm);\n"
    "            ein fehlender Ordner wird angelegt\n";

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

struct UsageError {};

struct Options {
    std::string command;
    std::optional<std::string> vendor;
    bool all = false;
    bool ucs4 = false;
    std::filesystem::path chart = chartFileName;
    std::optional<std::filesystem::path> out;
};

Options parseArguments(int argc, char** argv)
{
    Options options;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        throw UsageError();
    }
    options.command = args[0];
    if (options.command != "vendors" && options.command != "export") {
        throw UsageError();
    }
    const bool exporting = options.command == "export";
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string_view option = args[i];
        std::optional<std::string_view> value;
        if (const auto equals = option.find('=');
            option.starts_with("--") && equals != option.npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
        }
        auto takeValue = [&]() -> std::string {
            if (value) {
                return std::string(*value);
            }
            if (i + 1 >= args.size()) {
                throw UsageError();
            }
            return std::string(args[++i]);
        };
        if (option == "--chart") {
            options.chart = takeValue();
        } else if (exporting && option == "--vendor") {
            options.vendor = takeValue();
        } else if (exporting && option == "--all" && !value) {
            options.all = true;
        } else if (exporting && option == "--mode") {
            const std::string mode = takeValue();
            if (mode != "ucs2" && mode != "ucs4") {
                throw UsageError();
            }
            options.ucs4 = mode == "ucs4";
        } else if (exporting && option == "--out") {
            options.out = takeValue();
        } else {
            throw UsageError();
        }
    }
    if (exporting && options.vendor.has_value() == options.all) {
        throw UsageError();
    }
    return options;
}

struct Chart {
    std::unique_ptr<HtmlTokenizer> parser;
    std::vector<std::u16string> titles;
};

Chart readChart(const std::filesystem::path& file)
{
    Chart chart;
    discoverVendorColumns(file, chart.parser, chart.titles, ChartReading::Map);
    return chart;
}

// An index within the list, or else a title given exactly.
std::size_t resolveVendor(const std::string& vendor, const std::vector<std::u16string>& titles)
{
    const bool digits = !vendor.empty() && vendor.find_first_not_of("0123456789") == vendor.npos;
    if (digits) {
        if (vendor.size() <= 9 && std::stoul(vendor) < titles.size()) {
            return std::stoul(vendor);
        }
        throw PictorelError("Herstellerspalte " + vendor + " gibt es nicht; die Tabelle hat " +
                            std::to_string(titles.size()) + " Spalten (0 bis " +
                            std::to_string(titles.size() - 1) + ").");
    }
    for (std::size_t k = 0; k < titles.size(); ++k) {
        if (utf16ToUtf8(titles[k]) == vendor) {
            return k;
        }
    }
    throw PictorelError("Herstellerspalte \"" + vendor + "\" gibt es nicht.");
}

// A title as one folder name: '/' and NUL become '_'; an empty title, "."
// and ".." become "Spalte N"; a name already taken gets " (N)" appended.
std::string folderNameFor(const std::u16string& title, std::size_t index,
                          std::set<std::string>& taken)
{
    std::string name = utf16ToUtf8(title);
    for (char& c : name) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    if (name.empty() || name == "." || name == "..") {
        name = "Spalte " + std::to_string(index);
    }
    if (!taken.insert(name).second) {
        name += " (" + std::to_string(index) + ")";
        taken.insert(name);
    }
    return name;
}

void makeFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (std::filesystem::create_directories(folder, error)) {
        std::printf("Ordner %s angelegt.\n", fullPathText(folder).c_str());
    } else if (error) {
        throw PictorelError("Ordner \"" + fullPathText(folder) + "\" kann nicht angelegt werden. " +
                            systemErrorText(error.value()));
    }
}

void exportInto(Chart& chart, const HtmlTokenizer::Bookmark& rowsStart, std::size_t index,
                bool ucs4, const std::filesystem::path& chartFile,
                const std::filesystem::path& folder)
{
    makeFolder(folder);
    ExportSettings settings;
    settings.columnIndex = static_cast<std::int32_t>(index);
    settings.ucs4 = ucs4;
    settings.outputFolder = folder;
    settings.chartFile = chartFile;
    const std::size_t written = exportEmojiPack(chart.parser.get(), rowsStart, settings);
    std::printf("%s: %zu Bilder nach %s geschrieben.\n", utf16ToUtf8(chart.titles[index]).c_str(),
                written, fullPathText(folder).c_str());
}

int run(const Options& options)
{
    Chart chart = readChart(options.chart);
    if (options.command == "vendors") {
        for (std::size_t k = 0; k < chart.titles.size(); ++k) {
            std::printf("%zu\t%s\n", k, utf16ToUtf8(chart.titles[k]).c_str());
        }
        return 0;
    }
    const HtmlTokenizer::Bookmark rowsStart = chart.parser->mark();
    const std::filesystem::path out = options.out ? *options.out : defaultOutputFolder();
    if (!options.all) {
        const std::size_t index = resolveVendor(*options.vendor, chart.titles);
        exportInto(chart, rowsStart, index, options.ucs4, options.chart, out);
        return 0;
    }
    std::set<std::string> taken;
    for (std::size_t k = 0; k < chart.titles.size(); ++k) {
        const std::string name = folderNameFor(chart.titles[k], k, taken);
        exportInto(chart, rowsStart, k, options.ucs4, options.chart, out / name);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help") {
            std::fputs(usageText, stdout);
            return 0;
        }
    }
    try {
        return run(parseArguments(argc, argv));
    } catch (const UsageError&) {
        std::fputs(usageText, stderr);
        return exitUsage;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", error.what());
        return exitFailure;
    }
}
