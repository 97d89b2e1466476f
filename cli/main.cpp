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

#include "app/Discovery.h"
#include "app/Export.h"
#include "platform/Encoding.h"
#include "platform/Errors.h"

namespace {

using namespace pictorel;

constexpr char UsageText[] =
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

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

struct TUsageError {};

struct TOptions {
    std::string Command;
    std::optional<std::string> Vendor;
    bool All = false;
    bool Ucs4 = false;
    std::filesystem::path Chart = ChartFileName;
    std::optional<std::filesystem::path> Out;
};

TOptions ParseArguments(int argc, char** argv)
{
    TOptions options;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        throw TUsageError();
    }
    options.Command = args[0];
    if (options.Command != "vendors" && options.Command != "export") {
        throw TUsageError();
    }
    const bool exporting = options.Command == "export";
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
                throw TUsageError();
            }
            return std::string(args[++i]);
        };
        if (option == "--chart") {
            options.Chart = takeValue();
        } else if (exporting && option == "--vendor") {
            options.Vendor = takeValue();
        } else if (exporting && option == "--all" && !value) {
            options.All = true;
        } else if (exporting && option == "--mode") {
            const std::string mode = takeValue();
            if (mode != "ucs2" && mode != "ucs4") {
                throw TUsageError();
            }
            options.Ucs4 = mode == "ucs4";
        } else if (exporting && option == "--out") {
            options.Out = takeValue();
        } else {
            throw TUsageError();
        }
    }
    if (exporting && options.Vendor.has_value() == options.All) {
        throw TUsageError();
    }
    return options;
}

struct TChart {
    std::unique_ptr<TCorvidXML> Parser;
    std::vector<std::u16string> Titles;
};

TChart ReadChart(const std::filesystem::path& file)
{
    TChart chart;
    DiscoverVendorColumns(file, chart.Parser, chart.Titles);
    return chart;
}

// An index within the list, or else a title given exactly.
std::size_t ResolveVendor(const std::string& vendor, const std::vector<std::u16string>& titles)
{
    const bool digits = !vendor.empty() && vendor.find_first_not_of("0123456789") == vendor.npos;
    if (digits) {
        if (vendor.size() <= 9 && std::stoul(vendor) < titles.size()) {
            return std::stoul(vendor);
        }
        throw EPictorelError("Herstellerspalte " + vendor + " gibt es nicht; die Tabelle hat " +
                             std::to_string(titles.size()) + " Spalten (0 bis " +
                             std::to_string(titles.size() - 1) + ").");
    }
    for (std::size_t k = 0; k < titles.size(); ++k) {
        if (Utf16ToUtf8(titles[k]) == vendor) {
            return k;
        }
    }
    throw EPictorelError("Herstellerspalte \"" + vendor + "\" gibt es nicht.");
}

// A title as one folder name: '/' and NUL become '_'; an empty title, "."
// and ".." become "Spalte N"; a name already taken gets " (N)" appended.
std::string FolderNameFor(const std::u16string& title, std::size_t index,
                          std::set<std::string>& taken)
{
    std::string name = Utf16ToUtf8(title);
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

void MakeFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (std::filesystem::create_directories(folder, error)) {
        std::printf("Ordner %s angelegt.\n", FullPathText(folder).c_str());
    } else if (error) {
        throw EPictorelError("Ordner \"" + FullPathText(folder) +
                             "\" kann nicht angelegt werden. " + SystemErrorText(error.value()));
    }
}

void ExportInto(TChart& chart, const TCorvidXML::TBookmark& rowsStart, std::size_t index, bool ucs4,
                const std::filesystem::path& chartFile, const std::filesystem::path& folder)
{
    MakeFolder(folder);
    TExportSettings settings;
    settings.ColumnIndex = static_cast<std::int32_t>(index);
    settings.Ucs4 = ucs4;
    settings.OutputFolder = folder;
    settings.ChartFile = chartFile;
    const std::size_t written = ExportEmojiPack(chart.Parser.get(), rowsStart, settings);
    std::printf("%s: %zu Bilder nach %s geschrieben.\n", Utf16ToUtf8(chart.Titles[index]).c_str(),
                written, FullPathText(folder).c_str());
}

int Run(const TOptions& options)
{
    TChart chart = ReadChart(options.Chart);
    if (options.Command == "vendors") {
        for (std::size_t k = 0; k < chart.Titles.size(); ++k) {
            std::printf("%zu\t%s\n", k, Utf16ToUtf8(chart.Titles[k]).c_str());
        }
        return 0;
    }
    const TCorvidXML::TBookmark rowsStart = chart.Parser->Mark();
    const std::filesystem::path out = options.Out ? *options.Out : DefaultOutputFolder();
    if (!options.All) {
        const std::size_t index = ResolveVendor(*options.Vendor, chart.Titles);
        ExportInto(chart, rowsStart, index, options.Ucs4, options.Chart, out);
        return 0;
    }
    std::set<std::string> taken;
    for (std::size_t k = 0; k < chart.Titles.size(); ++k) {
        const std::string name = FolderNameFor(chart.Titles[k], k, taken);
        ExportInto(chart, rowsStart, k, options.Ucs4, options.Chart, out / name);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help") {
            std::fputs(UsageText, stdout);
            return 0;
        }
    }
    try {
        return Run(ParseArguments(argc, argv));
    } catch (const TUsageError&) {
        std::fputs(UsageText, stderr);
        return ExitUsage;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", error.what());
        return ExitFailure;
    }
}
