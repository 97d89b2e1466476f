// The help text and the shell completion script, both read off the table of
// options so that neither can drift from what the parser takes.
#include <algorithm>
#include <sstream>

#include "cli/CommandLine.h"
#include "cli/CommandLineDefinition.h"
#include "pack/ChartFetch.h"
#include "pack/Messages.h"
#include "pack/PackFormats.h"

namespace pictorel {

namespace {

// A flag such as --aliases expects no items; such options get no value name in the help and no
// value completion.
bool takesNoValue(const CLI::Option& option) { return option.get_items_expected_max() == 0; }

std::string replaced(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// manualPage skips the first line and cuts the first two characters off every other line, so each
// line after the heading must start with two spaces and end with a newline.
constexpr char usage[] =
    "Aufruf:\n"
    "  pictorel-cli vendors [--chart DATEI]\n"
    "  pictorel-cli export (--vendor SPALTE[,SPALTE...] ... | --all)\n"
    "                      [--mode ucs2|ucs4] [--chart DATEI ...] [--out ORDNER]\n"
    "                      [--format LISTE] [--aliases] [--name TEXT]\n"
    "                      [--skin-tones all|none] [--report DATEI]\n"
    "                      [--size N ... [--filter box|lanczos3|mitchell]]\n"
    "                      [--png] [--preview] [--prune] [--quiet | --progress]\n"
    "  pictorel-cli fetch [--out ORDNER] [--skin-tones] [--from ADRESSE]\n"
    "  pictorel-cli font-install [--uninstall] SCHRIFT\n"
    "  pictorel-cli -h | --help | --version\n"
    "  pictorel-cli --completion bash   (das Ergänzungsskript für die bash)\n";
// Kept as a function because it splices in chart addresses; the manual page joins its lines into
// one paragraph.
std::string about()
{
    return "pictorel-cli baut aus Unicodes Emoji-Tabelle Emoticon-Pakete für Chatprogramme.\n" +
           chartPageLines() +
           "pictorel-cli fetch lädt sie (oder im Browser als HTML speichern); dazu passt\n"
           "die Seite mit den Hautfarben,\n  " +
           skinToneChartAddress() +
           ".\n"
           "--chart nimmt auch eine Adresse (https://...): die Seite wird zuerst geladen.\n"
           "Ihre Herstellerspalten (Appl, Goog, ...) sind die Bilder je eines Herstellers;\n"
           "pictorel-cli vendors listet sie.\n";
}
constexpr char summary[] =
    "Nach dem Export nennt pictorel-cli je Herstellerspalte die geschriebenen Bilder\n"
    "und was ausgelassen wurde: durch den Modus, durch die Hautfarbe, ohne Bild. Ein\n"
    "Bild, das sich nicht umwandeln lässt, wird genannt und ausgelassen; der Export\n"
    "geht weiter. Auf einem Terminal zeigt eine Zeile den Fortschritt.\n";
// manualPage reads each "  N  text" line as one entry and a line starting with more than two
// spaces as its continuation, so this layout must be kept.
constexpr char exitCodes[] =
    "Exit-Status:\n"
    "  0  fertig\n"
    "  1  ein Fehler unterwegs: eine Datei, die sich nicht lesen oder schreiben\n"
    "     lässt, ein Bild, das sich nicht umwandeln lässt\n"
    "  2  falscher Aufruf (die Meldung nennt die Option)\n";

// CLI11's layout of option lines, with German headings and only the value's
// name after an option (CLI11 would add English words such as "Excludes").
class GermanFormatter : public CLI::Formatter {
public:
    // 22 is the width CLI11 gives the option names before their descriptions start.
    GermanFormatter() { column_width(22); }

    std::string make_option_opts(const CLI::Option* option) const override
    {
        return takesNoValue(*option) ? std::string() : " " + option->get_type_name();
    }

    // Groups are printed in the order their first option appears, each listing its options;
    // CLI11's own sections are not used at all.
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override
    {
        std::ostringstream out;
        out << usage << '\n' << about() << '\n';
        for (const CLI::App* command : commandsOf(*app)) {
            out << command->get_name() << ": " << command->get_description() << '\n';
            const std::vector<const CLI::Option*> options = optionsOf(*command);
            std::vector<std::string> groups;
            for (const CLI::Option* option : options) {
                if (std::find(groups.begin(), groups.end(), option->get_group()) == groups.end()) {
                    groups.push_back(option->get_group());
                }
            }
            for (const std::string& group : groups) {
                out << '\n' << group << ":\n";
                for (const CLI::Option* option : options) {
                    out << (option->get_group() == group ? make_option(option, false) : "");
                }
            }
            out << '\n';
        }
        out << summary << '\n' << exitCodes;
        return out.str();
    }
};

// The shell code completing an option's value: choices ("ucs2|ucs4"), the
// format names or the chart's vendor titles after the last comma of a list,
// file names or folder names; nothing for free text. Replies are read a line
// each (mapfile), so that a name with spaces stays one word and a "*" is
// never expanded.
std::string valueCompletion(const CLI::Option& option)
{
    // The type name is matched against fileValue and folderValue, so an option gets file or folder
    // completion only when defined with exactly those names.
    const std::string type = option.get_type_name();
    if (type == fileValue) {
        return "_pictorel_cli_files -f";
    }
    if (type == folderValue) {
        return "_pictorel_cli_files -d";
    }
    if (option.get_name() == "--format") {
        std::string names;
        // Every PackFormat from value 0 through Font is named, so the formats must be numbered
        // without gaps with Font last.
        for (int k = 0; k <= static_cast<int>(PackFormat::Font); ++k) {
            names +=
                (names.empty() ? "" : " ") + std::string(formatName(static_cast<PackFormat>(k)));
        }
        return "_pictorel_cli_list \"" + names + "\"";
    }
    // $chart is set by the script's word loop to the word after the last --chart, defaulting to
    // the chart file name in the current folder; cut keeps the title field of each vendors line.
    if (option.get_name() == "--vendor") {
        // The titles of the chart named before, or of the one in the current folder.
        return "_pictorel_cli_list \"$(\"${COMP_WORDS[0]}\" vendors --chart \"$chart\" 2>/dev/null "
               "| cut -f 2)\"";
    }
    // A type name such as "ucs2|ucs4" becomes the word list "ucs2 ucs4".
    if (type.find('|') != type.npos) {
        return "_pictorel_cli_list \"" + replaced(type, '|', ' ') + "\"";
    }
    // Free text such as --name gets no proposals, and no file names either.
    return "COMPREPLY=()";
}

std::string optionNames(const CLI::App& app)
{
    std::string names;
    for (const CLI::Option* option : optionsOf(app)) {
        // Options with an empty group are hidden in CLI11 and are left out here too;
        // get_name(false, true) gives all names joined by commas, which become separate words
        // below.
        if (!option->get_group().empty()) {
            names += (names.empty() ? "" : " ") + option->get_name(false, true);
        }
    }
    return replaced(names, ',', ' ');
}

std::string bashCompletion(const CLI::App& app)
{
    std::string commands;
    std::string commandCases;
    // --completion belongs to the program, not a command, so its arm is written first.
    std::string valueCases = "        --completion) _pictorel_cli_list bash; return ;;\n";
    for (const CLI::App* command : commandsOf(app)) {
        commands += command->get_name() + "|";
        commandCases +=
            "        " + command->get_name() + ") words=\"" + optionNames(*command) + "\" ;;\n";
        for (const CLI::Option* option : optionsOf(*command)) {
            const std::string label = "        " + option->get_name() + ")";
            // The case arms are keyed on the previous word alone, so an option name shared by
            // several commands gets one arm, that of the first command whose option takes a value.
            if (!takesNoValue(*option) && valueCases.find(label) == std::string::npos) {
                valueCases += label + " " + valueCompletion(*option) + "; return ;;\n";
            }
        }
    }
    // The script walks the words typed so far to find the command and the chart, completes an
    // option's value when the previous word takes one, and otherwise offers the command's options
    // or, before a command, the commands and program options; the trailing "|" of `commands` is
    // dropped for the case pattern.
    return "# bash completion for pictorel-cli\n"
           "_pictorel_cli_files()\n"
           "{\n"
           "    compopt -o filenames 2>/dev/null\n"
           "    mapfile -t COMPREPLY < <(compgen \"$1\" -- \"$cur\")\n"
           "}\n"
           "_pictorel_cli_list()\n"
           "{\n"
           "    local done=\n"
           "    [[ $cur == *,* ]] && done=${cur%,*},\n"
           "    mapfile -t COMPREPLY < <(compgen -P \"$done\" -W \"$1\" -- \"${cur##*,}\")\n"
           "}\n"
           "_pictorel_cli()\n"
           "{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local command= words= chart=full-emoji-list.html i\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case ${COMP_WORDS[i]} in\n"
           "        " +
           commands.substr(0, commands.size() - 1) +
           ") command=${COMP_WORDS[i]} ;;\n"
           "        --chart) chart=${COMP_WORDS[i+1]} ;;\n"
           "        esac\n"
           "    done\n"
           "    case $prev in\n" +
           valueCases +
           "    esac\n"
           "    case $command in\n" +
           commandCases + "        *) words=\"" + replaced(commands, '|', ' ') + "-h --help " +
           optionNames(app) +
           " --completion\" ;;\n"
           "    esac\n"
           "    mapfile -t COMPREPLY < <(compgen -W \"$words\" -- \"$cur\")\n"
           "}\n"
           "complete -F _pictorel_cli pictorel-cli\n";
}

// Text as roff reads it: backslashes and minus signs escaped, a line that
// would start with a control character guarded.
std::string roff(std::string_view text)
{
    // For example ".SH" at a line start becomes "\&.SH", and "--out" becomes "\-\-out"; a
    // character is a line start only right after a newline or at the very beginning.
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) {
            out += "\\&";
        }
        out += c == '\\' ? std::string("\\e") : c == '-' ? std::string("\\-") : std::string(1, c);
        lineStart = c == '\n';
    }
    return out;
}

// The lines of `text` without their leading spaces, joined by spaces.
std::string joinedLines(std::string_view text)
{
    // Lines that are empty or only spaces add nothing; for example "a\n   b\n\n" gives "a b".
    std::string joined;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end;
        const std::size_t first = text.find_first_not_of(' ', start);
        if (first < end) {
            joined += (joined.empty() ? "" : " ") + std::string(text.substr(first, end - first));
        }
        start = end + 1;
    }
    return joined;
}

constexpr char manExamples[] =
    ".SH BEISPIELE\n"
    "Die Herstellerspalten der Tabelle im aktuellen Ordner:\n"
    ".PP\n"
    ".RS\n"
    "pictorel\\-cli vendors\n"
    ".RE\n"
    ".PP\n"
    "Das Paket von Google mit allen Emoji in den Ordner emoticons:\n"
    ".PP\n"
    ".RS\n"
    "pictorel\\-cli export \\-\\-vendor google \\-\\-mode ucs4\n"
    ".RE\n"
    ".PP\n"
    "Ein Smiley-Design für Pidgin, 24 Pixel groß, gleich dort, wo Pidgin es sucht:\n"
    ".PP\n"
    ".RS\n"
    "pictorel\\-cli export \\-\\-vendor google \\-\\-format pidgin \\-\\-aliases "
    "\\-\\-out ~/.purple/smileys/google\n"
    ".RE\n"
    ".PP\n"
    "Noch einmal in denselben Ordner, im Modus UCS\\-2, ohne die Bilder des ersten Exports:\n"
    ".PP\n"
    ".RS\n"
    "pictorel\\-cli export \\-\\-vendor google \\-\\-format pidgin \\-\\-mode ucs2 \\-\\-prune "
    "\\-\\-out ~/.purple/smileys/google\n"
    ".RE\n";

}  // namespace

std::string commandLineHelp()
{
    // The options only give defineCommandLine somewhere to store values; nothing is parsed into
    // them.
    CommandLineOptions unused;
    CLI::App app;
    defineCommandLine(app, unused);
    // The formatter is set before help() so that GermanFormatter's make_help writes the whole
    // text.
    app.formatter(std::make_shared<GermanFormatter>());
    return app.help();
}

std::string completionScript(const std::string& shell)
{
    CommandLineOptions unused;
    CLI::App app;
    defineCommandLine(app, unused);
    // Only bash has a script; any other shell name gives an empty string, which print turns into a
    // usage error.
    return shell == "bash" ? bashCompletion(app) : std::string();
}

}  // namespace pictorel

namespace pictorel {

std::string manualPage()
{
    CommandLineOptions unused;
    CLI::App app;
    defineCommandLine(app, unused);
    const GermanFormatter formatter;
    std::ostringstream out;
    // The escaped bytes end the literal before "BERSICHT" so that B is not read as part of the hex
    // escape; PICTOREL_VERSION must expand to a string literal to be joined here.
    out << ".TH PICTOREL\\-CLI 1 \"\" \"Pictorel " PICTOREL_VERSION "\" \"Benutzerbefehle\"\n"
        << ".SH BEZEICHNUNG\npictorel\\-cli \\- Emoticon\\-Pakete aus der Emoji\\-Tabelle von "
           "Unicode\n"
        << ".SH \xC3\x9C"
           "BERSICHT\n.nf\n";
    // The usage lines as the help shows them, less its indent.
    std::string_view lines = std::string_view(usage).substr(std::string_view(usage).find('\n') + 1);
    // Each usage line loses the two-space indent; this relies on every line ending with a newline,
    // as usage does.
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        out << roff(lines.substr(2, end - 2)) << '\n';
        lines.remove_prefix(end + 1);
    }
    out << ".fi\n";
    out << ".SH BESCHREIBUNG\n"
        << roff(joinedLines(about())) << "\n.PP\n"
        << roff(joinedLines(summary)) << "\n";
    out << ".SH OPTIONEN\n";
    for (const CLI::App* command : commandsOf(app)) {
        out << ".SS " << command->get_name() << "\n" << roff(command->get_description()) << "\n";
        // Each option becomes a tagged paragraph: its name in bold, its value's type name in
        // italics when it takes one.
        for (const CLI::Option* option : optionsOf(*command)) {
            out << ".TP\n\\fB" << roff(option->get_name()) << "\\fR";
            if (!takesNoValue(*option)) {
                out << " \\fI" << roff(option->get_type_name()) << "\\fR";
            }
            out << "\n" << roff(joinedLines(option->get_description())) << "\n";
        }
    }
    // -h, --help, --version and --completion belong to the program rather than a command, so they
    // are written out by hand.
    out << ".SS Allgemein\n"
        << ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nzeigt die Hilfe\n"
        << ".TP\n\\fB\\-\\-version\\fR\nzeigt die Version und die Lizenz\n"
        << ".TP\n\\fB\\-\\-completion\\fR \\fIbash\\fR\n"
           "gibt das Ergänzungsskript für die bash aus\n";
    out << manExamples;
    out << ".SH EXIT\\-STATUS\n";
    const std::string_view codes =
        std::string_view(exitCodes).substr(std::string_view(exitCodes).find('\n') + 1);
    std::size_t start = 0;
    // For example the entry for 1 spans two lines: the search finds the newline before "
    // lässt", sees a third space there and searches on, so both lines join into "1  ein Fehler ...
    // lässt, ...", with "1" set in bold.
    while (start < codes.size()) {
        // "  N  text" with continuation lines indented further.
        std::size_t next = codes.find("\n  ", start);
        while (next != std::string_view::npos && codes[next + 3] == ' ') {
            next = codes.find("\n  ", next + 1);
        }
        const std::string_view entry =
            codes.substr(start, next == std::string_view::npos ? codes.npos : next - start);
        const std::string text = joinedLines(entry);
        out << ".TP\n\\fB" << text.substr(0, text.find(' ')) << "\\fR\n"
            << roff(text.substr(text.find(' ') + 1)) << "\n";
        // After the last entry next is npos and the loop ends at the end of the text.
        start = next == std::string_view::npos ? codes.size() : next + 1;
    }
    out << ".SH SIEHE AUCH\n.BR Pictorel (1)\n";
    return out.str();
}

}  // namespace pictorel
