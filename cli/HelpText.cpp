// The help text and the shell completion script, both read off the table of
// options so that neither can drift from what the parser takes.
#include <algorithm>
#include <sstream>

#include "cli/CommandLine.h"
#include "cli/CommandLineDefinition.h"

namespace pictorel {

namespace {

bool takesNoValue(const CLI::Option& option) { return option.get_items_expected_max() == 0; }

std::string replaced(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// CLI11's layout of option lines, with German headings and only the value's
// name after an option (CLI11 would add English words such as "Excludes").
class GermanFormatter : public CLI::Formatter {
public:
    GermanFormatter() { column_width(22); }

    std::string make_option_opts(const CLI::Option* option) const override
    {
        return takesNoValue(*option) ? std::string() : " " + option->get_type_name();
    }

    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override
    {
        std::ostringstream out;
        out << usage << '\n' << about << '\n';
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

private:
    static constexpr char usage[] =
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
    static constexpr char about[] =
        "pictorel-cli baut aus Unicodes Emoji-Tabelle Emoticon-Pakete für Chatprogramme.\n"
        "Die Tabelle ist Unicodes Seite \"Full Emoji List\",\n"
        "  https://unicode.org/emoji/charts/full-emoji-list.html,\n"
        "pictorel-cli fetch lädt sie (oder im Browser als HTML speichern); dazu passt\n"
        "die Seite mit den Hautfarben,\n"
        "  https://unicode.org/emoji/charts/full-emoji-modifiers.html.\n"
        "--chart nimmt auch eine Adresse (https://...): die Seite wird zuerst geladen.\n"
        "Ihre Herstellerspalten (Appl, Goog, ...) sind die Bilder je eines Herstellers;\n"
        "pictorel-cli vendors listet sie.\n";
    static constexpr char summary[] =
        "Nach dem Export nennt pictorel-cli je Herstellerspalte die geschriebenen Bilder\n"
        "und was ausgelassen wurde: durch den Modus, durch die Hautfarbe, ohne Bild. Ein\n"
        "Bild, das sich nicht umwandeln lässt, wird genannt und ausgelassen; der Export\n"
        "geht weiter. Auf einem Terminal zeigt eine Zeile den Fortschritt.\n";
    static constexpr char exitCodes[] =
        "Exit-Status:\n"
        "  0  fertig\n"
        "  1  ein Fehler unterwegs: eine Datei, die sich nicht lesen oder schreiben\n"
        "     lässt, ein Bild, das sich nicht umwandeln lässt\n"
        "  2  falscher Aufruf (die Meldung nennt die Option)\n";
};

// The shell words of an option's value: choices ("ucs2|ucs4"), file names
// or folder names; none for free text.
std::string valueCompletion(const CLI::Option& option)
{
    const std::string type = option.get_type_name();
    if (type == fileValue) {
        return "COMPREPLY=($(compgen -f -- \"$cur\"))";
    }
    if (type == folderValue) {
        return "COMPREPLY=($(compgen -d -- \"$cur\"))";
    }
    if (type.find('|') != type.npos) {
        return "COMPREPLY=($(compgen -W \"" + replaced(type, '|', ' ') + "\" -- \"$cur\"))";
    }
    return "COMPREPLY=()";
}

std::string optionNames(const CLI::App& app)
{
    std::string names;
    for (const CLI::Option* option : optionsOf(app)) {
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
    std::string valueCases;
    for (const CLI::App* command : commandsOf(app)) {
        commands += command->get_name() + "|";
        commandCases +=
            "        " + command->get_name() + ") words=\"" + optionNames(*command) + "\" ;;\n";
        for (const CLI::Option* option : optionsOf(*command)) {
            const std::string label = "        " + option->get_name() + ")";
            if (!takesNoValue(*option) && valueCases.find(label) == std::string::npos) {
                valueCases += label + " " + valueCompletion(*option) + "; return ;;\n";
            }
        }
    }
    return "# bash completion for pictorel-cli\n"
           "_pictorel_cli()\n"
           "{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local command= words= word\n"
           "    for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
           "        case $word in " +
           commands.substr(0, commands.size() - 1) +
           ") command=$word ;; esac\n"
           "    done\n"
           "    case $prev in\n" +
           valueCases +
           "    esac\n"
           "    case $command in\n" +
           commandCases + "        *) words=\"" + replaced(commands, '|', ' ') + "-h --help " +
           optionNames(app) +
           "\" ;;\n"
           "    esac\n"
           "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
           "}\n"
           "complete -F _pictorel_cli pictorel-cli\n";
}

}  // namespace

std::string commandLineHelp()
{
    CommandLineOptions unused;
    CLI::App app;
    defineCommandLine(app, unused);
    app.formatter(std::make_shared<GermanFormatter>());
    return app.help();
}

std::string completionScript(const std::string& shell)
{
    CommandLineOptions unused;
    CLI::App app;
    defineCommandLine(app, unused);
    return shell == "bash" ? bashCompletion(app) : std::string();
}

}  // namespace pictorel
