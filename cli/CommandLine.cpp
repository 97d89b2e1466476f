/*
 * Turns the arguments into CommandLineOptions and carries out the chosen command. CLI11 only sorts
 * words into commands, options and values; the OptionRule table and the checks after parsing
 * decide what is allowed and supply the German messages. The run step opens every chart and then
 * either lists the first chart's columns or exports. A single plain column, or each column under
 * --all, goes through exportEmojiPack one at a time. Several columns, several charts or any pack
 * option go to writePack in one walk. runCommandLine maps UsageError to exitUsage with a hint, and
 * every other exception to exitFailure.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <set>
#include <string_view>
#include <system_error>

#include <CLI/CLI.hpp>

#include "pack/PackExport.h"
#include "pack/PictureConversion.h"
#include "platform/Errors.h"
#include "platform/FileNames.h"
#include "platform/OutputFile.h"
#include "text/Encoding.h"

namespace pictorel {

// Printed to `out` for --help, before any parsing.
const char commandLineUsage[] =
    "Aufruf:\n"
    "  pictorel-cli vendors [--chart DATEI]\n"
    "  pictorel-cli export (--vendor INDEX|TITEL ... | --all) [--mode ucs2|ucs4]\n"
    "                      [--chart DATEI ...] [--out ORDNER] [--format LISTE] [--aliases]\n"
    "                      [--skin-tones all|none] [--report DATEI] [--size N ...] [--png]\n"
    "                      [--preview]\n"
    "  pictorel-cli --help\n"
    "\n"
    "vendors   listet die Herstellerspalten der Emoji-Tabelle: Index, Tabulator, Titel.\n"
    "export    schreibt ein PNG je Emoji der Spalte und die Datei emoticons.txt.\n"
    "  --vendor      die Spalte, als Index (ab 0) oder als Titel; mehrfach angegeben:\n"
    "                jede Spalte in einen eigenen Unterordner des Ausgabeordners\n"
    "  --all         jede Spalte, jede in einen eigenen Unterordner des Ausgabeordners\n"
    "  --mode        ucs2 (Standard: nur Emoji ohne Ersatzzeichenpaare) oder ucs4 (alle)\n"
    "  --chart       die Emoji-Tabelle (Standard: full-emoji-list.html im aktuellen Ordner);\n"
    "                mehrfach angegeben: die Zeilen aller Tabellen der Reihe nach in einem\n"
    "                Paket (etwa die Liste und die Seite mit den Hautfarben)\n"
    "  --out         der Ausgabeordner (Standard: emoticons neben dem Programm);\n"
    "                ein fehlender Ordner wird angelegt\n"
    "  --format      die Indexdateien, durch Kommas getrennt: emoticons (Standard),\n"
    "                pidgin, psi, adium, mattermost, json, html\n"
    "  --aliases     dazu Kurzcodes (:name:) und Texte ohne U+FE0F, wo das Format sie fasst\n"
    "  --skin-tones  all (Standard) oder none: ohne Emoji mit Hautfarbe\n"
    "  --report      schreibt den Bericht als JSON in die Datei\n"
    "  --size        die längere Seite der Bilder in Pixeln, 16 bis 512; mehrfach\n"
    "                angegeben: ein Unterordner je Größe\n"
    "  --png         Bilder, die kein PNG sind, als PNG schreiben\n"
    "  --preview     dazu die Vorschauseite index.html (wie html in --format)\n"
    "Nach dem Export nennt pictorel-cli je Spalte die geschriebenen Bilder und was\n"
    "ausgelassen wurde. Ein Bild, das sich nicht umwandeln lässt, wird genannt und\n"
    "ausgelassen; der Export geht weiter und endet mit dem Status 1.\n";

namespace {

// Follows every usage error, after the error's own line.
constexpr char helpHint[] = "Mehr dazu: pictorel-cli --help\n";
// Used when an allocation fails, since a std::bad_alloc message would be in English.
constexpr char outOfMemoryText[] = "Nicht genug Arbeitsspeicher.";

// How often an option may stand and whether it takes a value.
enum class Arity { Flag, Single, Repeatable };

// One option of the command line. Adding an option takes a row here and a
// field in CommandLineOptions; counting, unknown names and missing values
// are checked for every row alike.
struct OptionRule {
    // The name as typed, dashes included. The same name may stand in two rows, one per command,
    // with different arity, as --chart does.
    std::string_view name;
    Arity arity;
    // These two fields decide which commands register the row (see offeredBy).
    bool forVendors;
    bool forExport;
    // Stores one value (a flag's is empty); throws UsageError for a wrong one.
    void (*apply)(CommandLineOptions& options, const std::string& value);
};

// A size given as plain decimal digits within the pictures' range.
int parseSize(const std::string& value)
{
    int size = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, size);
    // The checks reject an empty value, a sign other than "-", and trailing text such as "32px".
    // They also reject any number outside the range: "-5" parses and is then refused, while "016"
    // is taken as 16.
    if (value.empty() || error != std::errc() || stop != end || size < MinPictureSize ||
        size > MaxPictureSize) {
        throw UsageError("Ungültiger Wert \"" + value +
                         "\" für --size (erlaubt: " + std::to_string(MinPictureSize) + " bis " +
                         std::to_string(MaxPictureSize) + ").");
    }
    return size;
}

// Values are applied in the order of these rows, not in the order of the arguments; a repeatable
// option's values keep the order given.
const OptionRule optionRules[] = {
    {"--vendor", Arity::Repeatable, false, true,
     [](CommandLineOptions& options, const std::string& value) {
         options.vendors.push_back(value);
     }},
    {"--all", Arity::Flag, false, true,
     [](CommandLineOptions& options, const std::string&) { options.all = true; }},
    {"--mode", Arity::Single, false, true,
     [](CommandLineOptions& options, const std::string& value) {
         if (value != "ucs2" && value != "ucs4") {
             throw UsageError("Ungültiger Wert \"" + value +
                              "\" für --mode (erlaubt: ucs2, ucs4).");
         }
         // "ucs2" sets false, so the last check has already ruled out every other word.
         options.ucs4 = value == "ucs4";
     }},
    // vendors lists one chart's columns; export merges the rows of several.
    {"--chart", Arity::Single, true, false,
     [](CommandLineOptions& options, const std::string& value) {
         // A Single row, so vendors refuses a second --chart that export would accept.
         options.charts.push_back(pathFromUtf8(value));
     }},
    {"--chart", Arity::Repeatable, false, true,
     [](CommandLineOptions& options, const std::string& value) {
         options.charts.push_back(pathFromUtf8(value));
     }},
    {"--out", Arity::Single, false, true,
     [](CommandLineOptions& options, const std::string& value) {
         options.out = pathFromUtf8(value);
     }},
    {"--format", Arity::Single, false, true,
     [](CommandLineOptions& options, const std::string& value) {
         try {
             // An unknown name becomes a usage error that lists the allowed formats.
             options.formats = parsePackFormats(value);
         } catch (const UnknownFormatError& error) {
             throw UsageError("Unbekanntes Format \"" + error.name() +
                              "\" für --format (erlaubt: emoticons, pidgin, psi, adium, "
                              "mattermost, json, html).");
         }
     }},
    {"--aliases", Arity::Flag, false, true,
     [](CommandLineOptions& options, const std::string&) { options.aliases = true; }},
    {"--skin-tones", Arity::Single, false, true,
     [](CommandLineOptions& options, const std::string& value) {
         if (value != "all" && value != "none") {
             throw UsageError("Ungültiger Wert \"" + value +
                              "\" für --skin-tones (erlaubt: all, none).");
         }
         options.skinTones = value == "all" ? SkinTones::All : SkinTones::None;
     }},
    {"--report", Arity::Single, false, true,
     [](CommandLineOptions& options, const std::string& value) {
         // An empty value reaches here from "--report=" through the split in parseCommandLine.
         if (value.empty()) {
             throw UsageError("Option --report braucht einen Dateinamen.");
         }
         options.report = pathFromUtf8(value);
     }},
    {"--size", Arity::Repeatable, false, true,
     [](CommandLineOptions& options, const std::string& value) {
         // A size given twice is kept twice.
         options.sizes.push_back(parseSize(value));
     }},
    {"--png", Arity::Flag, false, true,
     [](CommandLineOptions& options, const std::string&) { options.png = true; }},
    {"--preview", Arity::Flag, false, true,
     [](CommandLineOptions& options, const std::string&) { options.preview = true; }},
};

struct CommandRule {
    std::string_view name;
    Command command;
};

// The position of each command here matches its position in the `commands` vector built in
// parseCommandLine.
const CommandRule commandRules[] = {{"vendors", Command::Vendors}, {"export", Command::Export}};

bool offeredBy(const OptionRule& rule, Command command)
{
    return command == Command::Vendors ? rule.forVendors : rule.forExport;
}

// "--name=value" names "--name".
std::string optionName(const std::string& arg) { return arg.substr(0, arg.find('=')); }

// The first argument that no option or command took, as a usage error;
// `commandName` is the command it came after, empty for none.
[[noreturn]] void refuseLeftOver(const std::string& arg, const std::string& commandName,
                                 bool beforeCommand)
{
    // A lone "-" is treated as a plain argument. For an option this distinguishes three cases:
    // "--out x export" has the option before the command, "vendors --out x" uses an option that
    // command lacks, and any other name is unknown.
    if (arg.size() > 1 && arg[0] == '-') {
        const std::string name = optionName(arg);
        for (const OptionRule& rule : optionRules) {
            if (rule.name == name && beforeCommand) {
                throw UsageError("Option " + name + " muss nach dem Befehl stehen.");
            }
            if (rule.name == name) {
                throw UsageError("Option " + name + " gibt es für " + commandName + " nicht.");
            }
        }
        throw UsageError("Unbekannte Option " + name + ".");
    }
    // An empty command name means no command was recognised, so the first word counts as an
    // unknown command.
    if (commandName.empty()) {
        throw UsageError("Unbekannter Befehl \"" + arg + "\" (erlaubt: vendors, export).");
    }
    throw UsageError("Unerwartetes Argument \"" + arg + "\".");
}

// Ties a table row to its CLI11 option so that the collected values can be read back after
// parsing.
struct Registered {
    const OptionRule* rule;
    CLI::Option* option;
};

}  // namespace

bool asksForHelp(const std::vector<std::string>& args)
{
    // Only the exact word counts, anywhere in the list, even where it would be an option's value.
    return std::find(args.begin(), args.end(), "--help") != args.end();
}

bool CommandLineOptions::needsPackEngine() const
{
    // Optional fields count as soon as they are set, even to the default: "--skin-tones all" alone
    // still needs the pack engine.
    return vendors.size() > 1 || charts.size() > 1 || formats || aliases || skinTones || report ||
           !sizes.empty() || png || preview;
}

CommandLineOptions parseCommandLine(const std::vector<std::string>& args)
{
    // CLI11 splits the arguments into commands, options and their values;
    // its own checks and English messages stay unused: every option collects
    // all it is given and the rules below judge that.
    CLI::App app;
    // Called without arguments, this removes CLI11's own help flag; --help is handled by
    // asksForHelp.
    app.set_help_flag();
    // Unknown words stay in remaining() for refuseLeftOver instead of making parse throw.
    app.allow_extras();
    std::vector<std::pair<CLI::App*, std::vector<Registered>>> commands;
    for (const CommandRule& command : commandRules) {
        CLI::App* sub = app.add_subcommand(std::string(command.name));
        sub->allow_extras();
        std::vector<Registered> registered;
        for (const OptionRule& rule : optionRules) {
            if (!offeredBy(rule, command.command)) {
                continue;
            }
            CLI::Option* option = rule.arity == Arity::Flag
                                      ? sub->add_flag(std::string(rule.name))
                                      : sub->add_option(std::string(rule.name))->expected(1);
            // Keeps every occurrence so that the count check below can refuse repeats with its own
            // message.
            option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            registered.push_back({&rule, option});
        }
        commands.emplace_back(sub, std::move(registered));
    }

    // CLI11 wants the arguments last first. It reads "--name=" like "--name"
    // alone and would take the next argument as the value: split it, so that
    // the value is the empty one given.
    std::vector<std::string> reversed;
    for (auto arg = args.rbegin(); arg != args.rend(); ++arg) {
        // Only a trailing '=' is split. "--out=" becomes "--out" followed by an empty value,
        // pushed in reverse. "--out=x" is passed whole and CLI11 splits it.
        if (arg->starts_with("--") && arg->find('=') == arg->size() - 1) {
            reversed.emplace_back();
            reversed.push_back(arg->substr(0, arg->size() - 1));
        } else {
            reversed.push_back(*arg);
        }
    }
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch&) {
        // An option's value is missing only when the arguments end after it.
        throw UsageError("Option " + optionName(args.back()) + " braucht einen Wert.");
    } catch (const CLI::Error&) {
        // Any other CLI11 error gets one general message.
        throw UsageError("Die Argumente können nicht gelesen werden.");
    }

    const std::vector<CLI::App*> chosen = app.get_subcommands();
    // Words left at the top level came before the command, or stand in place of one.
    const std::vector<std::string> topLeft = app.remaining();
    if (!topLeft.empty()) {
        refuseLeftOver(topLeft.front(), chosen.empty() ? "" : chosen.front()->get_name(), true);
    }
    if (chosen.empty()) {
        throw UsageError("Befehl fehlt (vendors oder export).");
    }
    // A second command word such as "vendors export" would be taken as a further subcommand.
    if (chosen.size() > 1) {
        throw UsageError("Unerwartetes Argument \"" + chosen[1]->get_name() + "\".");
    }

    CommandLineOptions options;
    for (std::size_t k = 0; k < commands.size(); ++k) {
        const auto& [sub, registered] = commands[k];
        // Only the chosen command's options are read; k also indexes commandRules.
        if (sub != chosen.front()) {
            continue;
        }
        options.command = commandRules[k].command;
        const std::vector<std::string> left = sub->remaining();
        if (!left.empty()) {
            refuseLeftOver(left.front(), sub->get_name(), false);
        }
        for (const Registered& entry : registered) {
            const std::string name(entry.rule->name);
            const std::vector<std::string>& values = entry.option->results();
            // A flag given twice is refused as well, since only Repeatable rows may collect
            // several values.
            if (values.size() > 1 && entry.rule->arity != Arity::Repeatable) {
                throw UsageError("Option " + name + " ist mehrfach angegeben.");
            }
            for (const std::string& value : values) {
                // A flag given alone yields "true"; "--all=yes" hands over "yes".
                if (entry.rule->arity == Arity::Flag && value != "true") {
                    throw UsageError("Option " + name + " nimmt keinen Wert (" + name + "=" +
                                     value + ").");
                }
                entry.rule->apply(options, value);
            }
        }
    }
    // Exactly one of the two must be given. With neither, vendors.empty() is true and all is
    // false; with both, it is false and true. Either way the sides differ and the matching message
    // is thrown.
    if (options.command == Command::Export && options.vendors.empty() != options.all) {
        throw UsageError(options.all ? "--vendor und --all schließen einander aus."
                                     : "export braucht --vendor oder --all.");
    }
    return options;
}

namespace {

// An index within the list (leading zeros allowed), or else a title given exactly.
std::size_t resolveVendor(const std::string& vendor, const std::vector<std::u16string>& titles)
{
    const bool digits = !vendor.empty() && vendor.find_first_not_of("0123456789") == vendor.npos;
    if (digits) {
        // Skips leading zeros: "007" parses "7", and "000" parses its last "0" because the minimum
        // clamps npos.
        const std::size_t first = std::min(vendor.find_first_not_of('0'), vendor.size() - 1);
        std::uint64_t index = 0;
        const char* end = vendor.data() + vendor.size();
        // A number beyond 64 bits is beyond every column count too.
        const bool fits = std::from_chars(vendor.data() + first, end, index).ec == std::errc();
        // The index counts from 0, so a chart with 3 columns accepts 0, 1 and 2.
        if (fits && index < titles.size()) {
            return static_cast<std::size_t>(index);
        }
        const std::string count = std::to_string(titles.size());
        throw PictorelError("Herstellerspalte " + vendor + " gibt es nicht; die Tabelle hat " +
                            (titles.size() == 1 ? "1 Spalte (0)."
                                                : count + " Spalten (0 bis " +
                                                      std::to_string(titles.size() - 1) + ")."));
    }
    for (std::size_t k = 0; k < titles.size(); ++k) {
        // An exact, case-sensitive UTF-8 comparison; with repeated titles the first column wins.
        if (utf16ToUtf8(titles[k]) == vendor) {
            return k;
        }
    }
    throw PictorelError("Herstellerspalte \"" + vendor + "\" gibt es nicht.");
}

// A title as one folder name (plainFileName: '/' and NUL become '_', and
// whatever else the system refuses); an empty title, "." and ".." become
// "Spalte N"; a name already taken (as the system compares names) gets " (N)"
// appended, N counting up from the column's index until the name is free.
std::string folderNameFor(const std::u16string& title, std::size_t index,
                          std::set<std::string>& taken)
{
    std::string name = plainFileName(utf16ToUtf8(title));
    if (name.empty()) {
        name = "Spalte " + std::to_string(index);
    }
    std::string unique = name;
    // Two columns titled "Apple" at indexes 3 and 5 become "Apple" and "Apple (5)". The first try
    // is always the plain name, and each name taken is recorded in `taken`.
    for (std::size_t n = index; !taken.insert(fileNameKey(unique)).second; ++n) {
        unique = name + " (" + std::to_string(n) + ")";
    }
    return unique;
}

PictorelError folderCreateError(const std::filesystem::path& folder, int errorNumber)
{
    return PictorelError("Ordner \"" + fullPathText(folder) + "\" kann nicht angelegt werden. " +
                         systemErrorText(errorNumber));
}

void makeFolder(const std::filesystem::path& folder, std::FILE* out)
{
    std::error_code error;
    // Returns true only when something was created and false, with no error, when the folder
    // already exists; the message appears only in the first case.
    if (std::filesystem::create_directories(folder, error)) {
        std::fprintf(out, "Ordner %s angelegt.\n", fullPathText(folder).c_str());
    } else if (error) {
        throw folderCreateError(folder, error.value());
    }
}

// A column's folder inside the output folder. The output folder is the
// user's choice and may be reached through links; the column's folder is
// the program's own: one that exists as anything but a plain folder, a link
// above all, is refused, so that no file lands outside the output folder.
void makeColumnFolder(const std::filesystem::path& out, const std::filesystem::path& folder,
                      std::FILE* print)
{
    std::error_code error;
    // The output folder itself may be a link and is created first; a failure here is reported with
    // the column folder's path.
    std::filesystem::create_directories(out, error);
    if (error) {
        throw folderCreateError(folder, error.value());
    }
    bool created = false;
    // Returns an error number, 0 on success, and sets `created` only when the folder is new.
    const int folderError = makePlainFolder(folder, created);
    if (folderError != 0) {
        throw folderCreateError(folder, folderError);
    }
    if (created) {
        std::fprintf(print, "Ordner %s angelegt.\n", fullPathText(folder).c_str());
    }
}

void exportInto(Chart& chart, std::size_t index, const CommandLineOptions& options,
                const std::filesystem::path& folder, bool columnFolder, std::FILE* out)
{
    ExportSettings settings;
    settings.columnIndex = static_cast<std::int32_t>(index);
    settings.ucs4 = options.ucs4;
    settings.outputFolder = folder;
    settings.chartFile = chart.file;
    // Set only for a column subfolder, so that a link standing there is refused.
    settings.refuseFolderLink = columnFolder;
    // Walks the chart's rows from rowsStart with the chart's parser and returns the count of
    // pictures written.
    const std::size_t written = exportEmojiPack(chart.parser.get(), chart.rowsStart, settings);
    std::fprintf(out, "%s: %zu Bilder nach %s geschrieben.\n",
                 utf16ToUtf8(chart.titles[index]).c_str(), written, fullPathText(folder).c_str());
}

// The report as one whole file: a failure leaves an earlier report as it was.
void writeReport(const std::filesystem::path& file, const std::string& json)
{
    // A bare file name is written into the current folder.
    const std::filesystem::path parent = file.parent_path();
    OutputFolder folder(parent.empty() ? std::filesystem::path(".") : parent);
    folder.writeFile(pathToUtf8(file.filename()), json.data(), json.size());
}

// Several columns, several charts or any pack option: every column in one
// walk of the rows through the pack engine, then its report.
int exportPack(std::vector<Chart>& charts, const CommandLineOptions& options,
               const std::filesystem::path& folder, std::FILE* out, std::FILE* err)
{
    const std::vector<std::u16string>& titles = charts.front().titles;
    std::vector<std::size_t> indexes;
    // --all takes every column of the first chart, in order; --vendor values are also resolved
    // against the first chart's titles.
    for (std::size_t k = 0; options.all && k < titles.size(); ++k) {
        indexes.push_back(k);
    }
    for (const std::string& vendor : options.vendors) {
        const std::size_t index = resolveVendor(vendor, titles);
        // A column named twice (by index and title, say) is written once.
        if (std::find(indexes.begin(), indexes.end(), index) == indexes.end()) {
            indexes.push_back(index);
        }
    }

    PackRequest request;
    request.ucs4 = options.ucs4;
    // Without --format the request keeps its own default set.
    if (options.formats) {
        request.formats = *options.formats;
    }
    if (options.preview) {
        // Inserting into a set, so --preview together with "html" in --format adds nothing twice.
        request.formats.insert(PackFormat::Html);
    }
    request.aliases = options.aliases;
    request.skinTones = options.skinTones.value_or(SkinTones::All);
    request.sizes = options.sizes;
    request.png = options.png;
    // One column named by --vendor goes straight into the output folder without a link check.
    // --all always uses subfolders, even for a single column.
    if (indexes.size() == 1 && !options.all) {
        makeFolder(folder, out);
        request.columns.push_back({indexes.front(), folder, false});
    } else {
        std::set<std::string> taken;
        for (const std::size_t k : indexes) {
            const std::filesystem::path column =
                folder / pathFromUtf8(folderNameFor(titles[k], k, taken));
            makeColumnFolder(folder, column, out);
            request.columns.push_back({k, column, true});
        }
    }

    // One walk over the rows of all charts writes every requested column.
    const PackReport report = writePack(charts, request);
    // The report is printed, and written to a file if asked, even when something failed.
    std::fputs(reportText(report).c_str(), out);
    if (options.report) {
        writeReport(*options.report, reportJson(report));
        std::fprintf(out, "Bericht nach %s geschrieben.\n", fullPathText(*options.report).c_str());
    }
    if (!report.ok()) {
        // Flushed first so that the report precedes the failure summary when both streams share a
        // terminal.
        std::fflush(out);
        std::fprintf(err, "%s\n", failureSummary(report).c_str());
        return exitFailure;
    }
    return exitSuccess;
}

int run(const CommandLineOptions& options, std::FILE* out, std::FILE* err)
{
    std::vector<Chart> charts;
    if (options.charts.empty()) {
        // The default chart file applies only when no --chart is given.
        charts.push_back(openChart(chartFileName, ChartReading::Map));
    }
    for (const std::filesystem::path& file : options.charts) {
        charts.push_back(openChart(file, ChartReading::Map));
    }
    // vendors allows at most one chart, so the first chart is the only one it lists.
    Chart& chart = charts.front();
    if (options.command == Command::Vendors) {
        for (std::size_t k = 0; k < chart.titles.size(); ++k) {
            std::fprintf(out, "%zu\t%s\n", k, utf16ToUtf8(chart.titles[k]).c_str());
        }
        return exitSuccess;
    }
    // defaultOutputFolder applies only when --out is absent.
    const std::filesystem::path folder = options.out ? *options.out : defaultOutputFolder();
    if (options.needsPackEngine()) {
        return exportPack(charts, options, folder, out, err);
    }
    // Here exactly one --vendor is present: needsPackEngine is false for more than one, and
    // parseCommandLine refused none without --all.
    if (!options.all) {
        const std::size_t index = resolveVendor(options.vendors.front(), chart.titles);
        makeFolder(folder, out);
        exportInto(chart, index, options, folder, false, out);
        return exitSuccess;
    }
    // Column after column, as ever: each column's line follows its folder's,
    // and a column that fails leaves the ones before it written.
    std::set<std::string> taken;
    // Folders are named as in exportPack. A column that throws stops the loop, and the columns
    // before it stay written.
    for (std::size_t k = 0; k < chart.titles.size(); ++k) {
        const std::filesystem::path column =
            folder / pathFromUtf8(folderNameFor(chart.titles[k], k, taken));
        makeColumnFolder(folder, column, out);
        exportInto(chart, k, options, column, true, out);
    }
    return exitSuccess;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    // Checked before parsing, so --help wins even over arguments that would not parse.
    if (asksForHelp(args)) {
        std::fputs(commandLineUsage, out);
        return exitSuccess;
    }
    try {
        const CommandLineOptions options = parseCommandLine(args);
        return run(options, out, err);
    } catch (const UsageError& error) {
        std::fprintf(err, "%s\n%s", error.what(), helpHint);
        return exitUsage;
    } catch (const std::bad_alloc&) {
        // Flushed so that whatever was printed so far appears before the message.
        std::fflush(out);
        std::fprintf(err, "%s\n", outOfMemoryText);
        return exitFailure;
    } catch (const std::exception& error) {
        std::fflush(out);
        std::fprintf(err, "%s\n", error.what());
        return exitFailure;
    }
}

}  // namespace pictorel
