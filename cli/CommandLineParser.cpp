// Parsing the command line with CLI11 and saying in German what is wrong.
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/CommandLineDefinition.h"
#include "platform/TerminalText.h"

namespace pictorel {

namespace {

// "--name=value" names "--name".
std::string optionName(const std::string& arg) { return arg.substr(0, arg.find('=')); }

const CLI::Option* findOption(const CLI::App& command, const std::string& name)
{
    for (const CLI::Option* option : optionsOf(command)) {
        if (option->check_name(name)) {
            return option;
        }
    }
    return nullptr;
}

// Whether `arg` is an option, of the program or any command, that takes a
// value.
// Within `commandName`'s options when one is named (an option may take a
// value in one command and none in another: --skin-tones).
bool takesValue(const CLI::App& app, const std::string& arg, const std::string& commandName = "")
{
    if (arg.size() < 2 || arg[0] != '-' || arg.find('=') != std::string::npos) {
        return false;
    }
    std::vector<const CLI::App*> known = commandsOf(app);
    std::erase_if(known, [&commandName](const CLI::App* command) {
        return !commandName.empty() && command->get_name() != commandName;
    });
    known.push_back(&app);
    for (const CLI::App* command : known) {
        const CLI::Option* option = findOption(*command, arg);
        if (option != nullptr && option->get_expected_max() != 0) {
            return true;
        }
    }
    return false;
}

// The first argument that no option or command took; `command` is the one
// it came after, null for none.
[[noreturn]] void refuseLeftOver(const CLI::App& app, const std::string& arg,
                                 const CLI::App* command, bool beforeCommand)
{
    if (arg.size() > 1 && arg[0] == '-') {
        const std::string name = optionName(arg);
        for (const CLI::App* known : commandsOf(app)) {
            if (findOption(*known, name) == nullptr) {
                continue;
            }
            if (beforeCommand || command == nullptr) {
                throw UsageError("Option " + name + " muss nach dem Befehl stehen.");
            }
            throw UsageError("Option " + name + " gibt es für " + command->get_name() + " nicht.");
        }
        throw UsageError("Unbekannte Option " + name + ".");
    }
    if (command == nullptr) {
        throw UsageError("Unbekannter Befehl \"" + arg +
                         "\" (erlaubt: vendors, export, fetch, font-install).");
    }
    throw UsageError("Unerwartetes Argument \"" + arg + "\".");
}

// Two options given together that exclude each other, or an option given
// without one it needs; the first in the order defined.
std::string mismatchedPair(const CLI::App& command)
{
    for (const CLI::Option* option : optionsOf(command)) {
        if (option->count() == 0) {
            continue;
        }
        for (const CLI::Option* other : option->get_excludes()) {
            if (other->count() != 0) {
                return option->get_name() + " und " + other->get_name() +
                       " schließen einander aus.";
            }
        }
        for (const CLI::Option* other : option->get_needs()) {
            if (other->count() == 0) {
                return "Option " + option->get_name() + " braucht " + other->get_name() + ".";
            }
        }
    }
    return "";
}

// One German sentence for what CLI11 refused, judged in the order a reader
// meets the faults: arguments nothing took, a missing command, then the
// options' own faults.
[[noreturn]] void refuse(const CLI::App& app, const CLI::Error& error,
                         const std::vector<std::string>& args)
{
    const CLI::App* command = nullptr;
    for (const CLI::App* known : commandsOf(app)) {
        command = known->parsed() ? known : command;
    }
    const std::vector<std::string> topLeft = app.remaining();
    if (!topLeft.empty()) {
        refuseLeftOver(app, topLeft.front(), command, command != nullptr);
    }
    if (command == nullptr && dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        // --completion at the end, without its shell.
        throw UsageError("Option " + optionName(args.back()) + " braucht einen Wert.");
    }
    if (command == nullptr) {
        throw UsageError("Befehl fehlt (vendors, export, fetch oder font-install).");
    }
    const std::vector<std::string> left = command->remaining();
    if (!left.empty()) {
        refuseLeftOver(app, left.front(), command, false);
    }
    if (const auto* invalid = dynamic_cast<const CLI::ValidationError*>(&error)) {
        // "NAME: MESSAGE", the message being the validator's German one.
        const std::string_view text = invalid->what();
        throw UsageError(std::string(text.substr(text.find(": ") + 2)));
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        for (const CLI::Option* option : optionsOf(*command)) {
            if (option->get_multi_option_policy() == CLI::MultiOptionPolicy::Throw &&
                option->count() > 1) {
                throw UsageError("Option " + option->get_name() + " ist mehrfach angegeben.");
            }
        }
        // Otherwise a value is missing, which happens only when the
        // arguments end after its option.
        throw UsageError("Option " + optionName(args.back()) + " braucht einen Wert.");
    }
    const std::string mismatched = mismatchedPair(*command);
    if (!mismatched.empty()) {
        throw UsageError(mismatched);
    }
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        throw UsageError(command->get_name() + (command->get_name() == "font-install"
                                                    ? " braucht eine Schriftdatei."
                                                    : " braucht --vendor oder --all."));
    }
    throw UsageError("Die Argumente können nicht gelesen werden.");
}

}  // namespace

bool CommandLineOptions::plainExport() const
{
    return !(vendors.size() > 1 || charts.size() > 1 || formats || aliases || skinTones || report ||
             !sizes.empty() || png || preview || name);
}

CommandLineOptions parseCommandLine(const std::vector<std::string>& args)
{
    CommandLineOptions options;
    CLI::App app;
    defineCommandLine(app, options);

    // The system hands a program its arguments as C strings, so only a
    // caller in the same process can pass a NUL; CLI11 would read such an
    // argument cut short there, empty even, and loops on some of those.
    for (const std::string& arg : args) {
        if (arg.find('\0') != std::string::npos) {
            throw UsageError("Argument \"" + escapeControls(arg) + "\" enthält ein Nullzeichen.");
        }
    }
    // CLI11 reads "--name=" as "--name" alone and would take the next
    // argument as its value: hand it the empty value given.
    std::vector<std::string> given;
    for (const std::string& arg : args) {
        const bool emptyValue = arg.starts_with("--") && arg.find('=') == arg.size() - 1;
        given.push_back(emptyValue ? arg.substr(0, arg.size() - 1) : arg);
        if (emptyValue) {
            given.emplace_back();
        }
    }
    // CLI11 takes the argument after an option that needs a value as that
    // value whatever it is, another option ("--vendor --help") included; the
    // value meant for that other option is then read as a command, and an
    // empty one names CLI11's unnamed option groups, which makes it loop. So
    // the value after an option may not look like an option (an empty one
    // or one starting with "-" is given as --name=VALUE), and an empty
    // argument can only be such a value.
    std::string commandName;
    for (std::size_t i = 0; i < given.size(); ++i) {
        for (const CLI::App* command : commandsOf(app)) {
            if (commandName.empty() && given[i] == command->get_name()) {
                commandName = given[i];
            }
        }
        if (takesValue(app, given[i], commandName) && i + 1 < given.size()) {
            const std::string& value = given[++i];
            if (value.size() > 1 && value[0] == '-') {
                throw UsageError("Option " + given[i - 1] + " braucht einen Wert.");
            }
        } else if (given[i].empty()) {
            throw UsageError("Unerwartetes Argument \"\".");
        }
    }
    std::vector<const char*> argv{"pictorel-cli"};
    for (const std::string& arg : given) {
        argv.push_back(arg.c_str());
    }
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        options.command = Command::Help;
    } catch (const CLI::CallForAllHelp&) {
        options.command = Command::Help;
    } catch (const CLI::CallForVersion&) {
        options.command = Command::Version;
    } catch (const CompletionWanted&) {
        options.command = Command::Completion;
    } catch (const CLI::Error& error) {
        refuse(app, error, args);
    }
    // Chat formats without --mode or --size: every emoji, at the size the
    // chat program shows best; the plain export keeps its defaults.
    const CLI::App* exporter = app.get_subcommand("export");
    const int chatSize = options.formats ? chatPictureSize(*options.formats) : 0;
    if (options.command == Command::Export && chatSize != 0) {
        if (exporter->count("--mode") == 0) {
            options.ucs4 = true;
        }
        if (exporter->count("--size") == 0) {
            options.sizes = {chatSize};
        }
    }
    return options;
}

}  // namespace pictorel
