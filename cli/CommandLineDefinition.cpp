/*
 * Builds pictorel-cli's CLI11 command tree, whose options write straight into one shared
 * CommandLineOptions through lambdas that hold it by reference, so that object has to outlive the
 * parse. Each of the four subcommands records itself in options.command once it has been parsed.
 * The validators here turn CLI11's refusals into German sentences. Flags refuse an explicit value
 * and repetition, and the single-value options throw when given twice. --completion cuts parsing
 * short by throwing CompletionWanted. optionsOf and commandsOf read the finished tree back, and
 * they treat CLI11's unnamed subcommands as option groups rather than commands.
 */
#include "cli/CommandLineDefinition.h"

#include <charconv>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/Messages.h"
#include "picture/PictureConversion.h"
#include "platform/FileNames.h"

namespace pictorel {

namespace {

// A validator that answers with `message` wherever `inner` refuses a value:
// CLI11's own validators, with the program's German words.
CLI::Validator inGerman(CLI::Validator inner,
                        std::function<std::string(const std::string&)> message)
{
    // The second argument is the validator description; leaving it empty adds no description of
    // the check to the help text.
    return CLI::Validator(
        [inner = std::move(inner), message = std::move(message)](std::string& value) {
            // inner runs on a copy, so a transforming inner validator cannot alter the value that
            // is finally stored. The message is built from the value as the user typed it.
            std::string copy = value;
            return inner(copy).empty() ? std::string() : message(value);
        },
        "");
}

// One of the words of `choices` ("ucs2|ucs4").
CLI::Validator oneOf(std::string_view name, std::string_view choices)
{
    std::vector<std::string> words;
    // `start <= size` makes the loop take the last word too. For "ucs2|ucs4", '|' is at 4, which
    // gives "ucs2" and then start 5. No further '|' is found, so end is clamped to 9, which gives
    // "ucs4" and then start 10, and the loop stops. A trailing '|' would add an empty word.
    for (std::size_t start = 0; start <= choices.size();) {
        const std::size_t end = std::min(choices.find('|', start), choices.size());
        words.emplace_back(choices.substr(start, end - start));
        start = end + 1;
    }
    // Joins the words for the message: "ucs2|ucs4" becomes "ucs2, ucs4".
    std::string allowed;
    for (const std::string& word : words) {
        allowed += (allowed.empty() ? "" : ", ") + word;
    }
    // name is kept as a string_view, and every caller here passes a string literal.
    return inGerman(CLI::IsMember(words), [name, allowed](const std::string& value) {
        return invalidValueText(value, name, allowed);
    });
}

// A picture size: plain decimal digits within the pictures' range. Leading
// zeros are dropped here, since CLI11 would read "032" as an octal number.
CLI::Validator pictureSize()
{
    // CLI::Range takes a non-const string, hence the copy made in the lambda below.
    const CLI::Range range(minPictureSize, maxPictureSize);
    const std::string allowed =
        std::to_string(minPictureSize) + " bis " + std::to_string(maxPictureSize);
    return CLI::Validator(
        [range, allowed](std::string& value) {
            const std::string given = value;
            // Signs, spaces, decimal points and "0x20" are all refused here, before any number is
            // read.
            if (value.empty() || value.find_first_not_of("0123456789") != value.npos) {
                return invalidValueText(given, "--size", allowed);
            }
            // Strips leading zeros but always keeps at least one character: "032" becomes "32"
            // (min(1, 2)), "000" becomes "0" (min(npos, 2) = 2), and "7" stays "7" (min(0, 0)).
            // Because this validator is used through transform(), the stripped text is what gets
            // converted to int.
            value.erase(0, std::min(value.find_first_not_of('0'), value.size() - 1));
            std::string number = value;
            // The message quotes `given`, the text before stripping, so it matches what the user
            // typed.
            return range(number).empty() ? std::string()
                                         : invalidValueText(given, "--size", allowed);
        },
        "");
}

// A value that may not be empty (`--report=`), with what it should name.
CLI::Validator notEmpty(std::string_view name, std::string_view what)
{
    const std::string message =
        "Option " + std::string(name) + " braucht " + std::string(what) + ".";
    return CLI::Validator(
        [message](std::string& value) { return value.empty() ? message : std::string(); }, "");
}

// A flag refuses "--all=yes": CLI11 hands a flag given alone over as "true".
CLI::Validator withoutValue(std::string_view name)
{
    // For "--all=yes" the value arrives as "yes", and the message becomes "Option --all nimmt
    // keinen Wert (--all=yes)."
    const std::string flag(name);
    return CLI::Validator(
        [flag](std::string& value) {
            return value == "true"
                       ? std::string()
                       : "Option " + flag + " nimmt keinen Wert (" + flag + "=" + value + ").";
        },
        "");
}

// Binds the bool, refuses a value through withoutValue, and uses the Throw policy so that a flag
// given twice is an error.
CLI::Option* flag(CLI::App& command, const std::string& name, bool& value,
                  const std::string& description)
{
    return command.add_flag(name, value, description)
        ->check(withoutValue(name))
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

// An option given at most once whose value `store` turns into the options.
CLI::Option* onceWith(CLI::App& command, const std::string& name,
                      const std::function<void(const std::string&)>& store,
                      const std::string& typeName, const std::string& description)
{
    // store is called only after the value has passed any check() added by the caller. The Throw
    // policy refuses the option given a second time.
    return command.add_option_function<std::string>(name, store, description)
        ->type_name(typeName)
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

// columnsGroup is both a help heading and the name of the option group that requires exactly one
// of --vendor or --all.
constexpr char columnsGroup[] = "Herstellerspalten";
constexpr char outputGroup[] = "Ausgabe";
constexpr char picturesGroup[] = "Bilder";
constexpr char messagesGroup[] = "Meldungen";

void defineVendors(CLI::App& app, CommandLineOptions& options)
{
    CLI::App* vendors = app.add_subcommand(
        "vendors", "listet die Herstellerspalten der Tabelle: Index, Titel, Hersteller.");
    // require_subcommand(1) in defineCommandLine lets only one subcommand be parsed, so only one
    // of these callbacks sets the command.
    vendors->parse_complete_callback([&options] { options.command = Command::Vendors; });
    onceWith(
        *vendors, "--chart",
        [&options](const std::string& file) {
            // Replacing both vectors with one element each keeps charts and chartAddresses the
            // same length, with matching indexes.
            options.charts = {pathFromUtf8(file)};
            options.chartAddresses = {isWebAddress(file) ? file : ""};
        },
        fileValue,
        "die Emoji-Tabelle (Standard: full-emoji-list.html\nim aktuellen Ordner; \"-\": die "
        "Standardeingabe)")
        ->group("Eingabe");
}

void defineExport(CLI::App& app, CommandLineOptions& options)
{
    CLI::App* exporter = app.add_subcommand(
        "export", "schreibt ein PNG je Emoji der Herstellerspalte und emoticons.txt.");
    exporter->parse_complete_callback([&options] { options.command = Command::Export; });

    // Options given several times take one value each time
    // (allow_extra_args(false), as --chart and --size): a stray word after
    // them is refused rather than read as one more column.
    CLI::Option* vendor = exporter
                              ->add_option("--vendor", options.vendors,
                                           "die Herstellerspalte: Index (ab 0), Titel oder\n"
                                           "Hersteller (Google für Goog, Twitter für Twtr);\n"
                                           "mehrere durch Kommas oder mehrfach angegeben: jede\n"
                                           "in einen eigenen Unterordner des Ausgabeordners")
                              ->type_name("SPALTE")
                              ->delimiter(',')
                              ->allow_extra_args(false)
                              ->group(columnsGroup);
    // A bare --all is bound to options.all, and with --all the vendors list stays empty.
    CLI::Option* all =
        flag(*exporter, "--all", options.all,
             "jede Herstellerspalte, jede in einen eigenen\nUnterordner des Ausgabeordners")
            ->group(columnsGroup);
    // Giving --vendor and --all together is an error.
    vendor->excludes(all);
    // Exactly one of the two; the group counts the options given in it.
    CLI::Option_group* columns = exporter->add_option_group(columnsGroup);
    columns->add_options(vendor, all);
    // The group counts options, not values, so "--vendor 0 --vendor 1" counts as one. Giving
    // neither option, or both, fails.
    columns->require_option(1);
    // The check runs before store, so `mode` is always ucs2 or ucs4, and ucs2 leaves ucs4 false.
    onceWith(
        *exporter, "--mode", [&options](const std::string& mode) { options.ucs4 = mode == "ucs4"; },
        "ucs2|ucs4",
        "ucs2 (Standard): nur Emoji, die überall\n"
        "funktionieren; ucs4: alle Emoji (der Chat-Server\n"
        "muss sie kennen, etwa TeaSpeak; Standard für\n"
        "pidgin, psi, adium und mattermost)")
        ->check(oneOf("--mode", "ucs2|ucs4"))
        ->group(columnsGroup);
    onceWith(
        *exporter, "--skin-tones",
        [&options](const std::string& choice) {
            // skinTones stays nullopt unless the option is given. That lets a call without it be
            // told apart from an explicit "all".
            options.skinTones = choice == "all" ? SkinTones::All : SkinTones::None;
        },
        "all|none", "all (Standard) oder none: ohne Emoji mit Hautfarbe")
        ->check(oneOf("--skin-tones", "all|none"))
        ->group(columnsGroup);
    // The callback receives the values of every --chart at once and rebuilds both vectors from
    // them. Index i of charts and of chartAddresses therefore describes the same chart, in the
    // order the charts were given.
    exporter
        ->add_option_function<std::vector<std::string>>(
            "--chart",
            [&options](const std::vector<std::string>& files) {
                options.charts.clear();
                options.chartAddresses.clear();
                for (const std::string& file : files) {
                    options.charts.push_back(pathFromUtf8(file));
                    options.chartAddresses.push_back(isWebAddress(file) ? file : "");
                }
            },
            "die Emoji-Tabelle (Standard: full-emoji-list.html\n"
            "im aktuellen Ordner; \"-\": die Standardeingabe);\n"
            "mehrfach angegeben: die Zeilen\n"
            "aller Tabellen der Reihe nach in einem Paket (etwa\n"
            "die Liste und die Seite mit den Hautfarben)")
        ->type_name(fileValue)
        ->allow_extra_args(false)
        ->group(columnsGroup);

    onceWith(
        *exporter, "--out",
        [&options](const std::string& folder) { options.out = pathFromUtf8(folder); }, folderValue,
        "der Ausgabeordner (Standard: emoticons im aktuellen\n"
        "Ordner); ein fehlender Ordner wird angelegt")
        ->check(notEmpty("--out", "einen Ordnernamen"))
        ->group(outputGroup);
    // The store parses the list again. It can rely on the check below having already refused an
    // unknown format name.
    onceWith(
        *exporter, "--format",
        [&options](const std::string& list) { options.formats = parsePackFormats(list); }, "LISTE",
        "die Indexdateien, durch Kommas getrennt: emoticons\n"
        "(Standard), pidgin, psi, adium, mattermost, json, html,\n"
        "font (die Bilder als Farb-Emoji-Schrift)")
        ->check(CLI::Validator(
            [](std::string& list) {
                // Only UnknownFormatError becomes a usage message; any other exception from
                // parsePackFormats passes through the validator.
                try {
                    parsePackFormats(list);
                    return std::string();
                } catch (const UnknownFormatError& error) {
                    return "Unbekanntes Format \"" + error.name() +
                           "\" für --format (erlaubt: emoticons, pidgin, psi, adium, "
                           "mattermost, json, html, font).";
                }
            },
            ""))
        ->group(outputGroup);
    flag(*exporter, "--aliases", options.aliases,
         "dazu Kurzcodes (:name:) und Texte ohne U+FE0F, wo\ndas Format sie fasst")
        ->group(outputGroup);
    onceWith(
        *exporter, "--name", [&options](const std::string& name) { options.name = name; }, "TEXT",
        "der Name des Pakets in jeder Indexdatei, die einen\n"
        "hat (Standard: der Titel der Herstellerspalte)")
        ->group(outputGroup);
    flag(*exporter, "--preview", options.preview,
         "dazu die Vorschauseite index.html (wie html in\n--format)")
        ->group(outputGroup);
    flag(*exporter, "--prune", options.prune,
         "entfernt Bilder eines früheren Exports, die das Paket\n"
         "nicht nennt: nur Dateien, die wie seine Bilder heißen\n"
         "(1f600.png); alle anderen Dateien bleiben")
        ->group(outputGroup);
    // notEmpty refuses "--report=", while "-" is passed on as a path like any other name.
    onceWith(
        *exporter, "--report",
        [&options](const std::string& file) { options.report = pathFromUtf8(file); }, fileValue,
        "schreibt den Bericht als JSON in die Datei (\"-\":\n"
        "auf die Standardausgabe), mit den ausgelassenen\n"
        "Zeilen nach Codepunkten und Kurznamen")
        ->check(notEmpty("--report", "einen Dateinamen"))
        ->group(outputGroup);

    // Each --size value goes through pictureSize on its own, so "--size 16 --size 032" stores 16
    // and 32 in the order given.
    CLI::Option* size = exporter
                            ->add_option("--size", options.sizes,
                                         "die längere Seite der Bilder in Pixeln, " +
                                             std::to_string(minPictureSize) + " bis " +
                                             std::to_string(maxPictureSize) +
                                             ";\nmehrfach angegeben: ein Unterordner je Größe\n"
                                             "(Standard für pidgin, psi und adium: 24, für\n"
                                             "mattermost allein: 64)")
                            ->type_name("N")
                            ->allow_extra_args(false)
                            ->transform(pictureSize())
                            ->group(picturesGroup);
    // needs(size) makes --filter without --size an error. oneOf ensures parseFilterName only ever
    // sees box, lanczos3 or mitchell.
    onceWith(
        *exporter, "--filter",
        [&options](const std::string& name) { parseFilterName(name, options.filter); },
        "box|lanczos3|mitchell",
        "wie die Bilder auf --size skaliert werden: box\n"
        "(Standard: Flächenmittel), lanczos3 (schärfer, mit\n"
        "leichten Lichthöfen an harten Kanten) oder mitchell\n"
        "(weicher)")
        ->check(oneOf("--filter", "box|lanczos3|mitchell"))
        ->needs(size)
        ->group(picturesGroup);
    flag(*exporter, "--png", options.png, "Bilder, die kein PNG sind, als PNG schreiben")
        ->group(picturesGroup);

    CLI::Option* quiet =
        flag(*exporter, "--quiet", options.quiet,
             "nichts auf der Standardausgabe; Fehler weiter auf\nder Standardfehlerausgabe")
            ->group(messagesGroup);
    // --progress together with --quiet is refused.
    flag(*exporter, "--progress", options.progress,
         "eine Fortschrittszeile auf der Standardfehlerausgabe,\n"
         "auch wenn sie kein Terminal ist (auf einem Terminal\n"
         "steht sie ohnehin)")
        ->excludes(quiet)
        ->group(messagesGroup);
}

void defineFetch(CLI::App& app, CommandLineOptions& options)
{
    CLI::App* fetch = app.add_subcommand(
        "fetch", "lädt die Emoji-Tabelle full-emoji-list.html von Unicode herunter.");
    fetch->parse_complete_callback([&options] { options.command = Command::Fetch; });
    // This --out belongs to fetch and sets fetchFolder, not the export's out.
    onceWith(
        *fetch, "--out",
        [&options](const std::string& folder) { options.fetchFolder = pathFromUtf8(folder); },
        folderValue, "der Ordner für die Tabelle (Standard: der aktuelle)")
        ->check(notEmpty("--out", "einen Ordnernamen"))
        ->group(outputGroup);
    flag(*fetch, "--skin-tones", options.fetchSkinTones,
         "dazu die Seite mit den Hautfarben\n(full-emoji-modifiers.html)")
        ->group("Eingabe");
    onceWith(
        *fetch, "--from", [&options](const std::string& address) { options.fetchFrom = address; },
        "ADRESSE",
        "die Adresse des Ordners der Tabellen (Standard:\n" + std::string(chartFolderAddress) + ")")
        ->check(CLI::Validator(
            [](std::string& address) {
                // isWebAddress is the same test that decides chartAddresses for --chart, and
                // anything it refuses is named in a German message.
                return isWebAddress(address)
                           ? std::string()
                           : invalidValueText(address, "--from",
                                              "eine Adresse mit http:// oder https://");
            },
            ""))
        ->group("Eingabe");
}

void defineFontInstall(CLI::App& app, CommandLineOptions& options)
{
    CLI::App* install =
        app.add_subcommand("font-install",
                           "kopiert eine Schrift von export --format font in den\n"
                           "Schriftordner des Benutzers und stellt sie bei Emoji an die\n"
                           "erste Stelle.");
    install->parse_complete_callback([&options] { options.command = Command::FontInstall; });
    // This is a positional argument, not an option. required() makes font-install without a file
    // an error, and notEmpty refuses an empty one.
    install
        ->add_option_function<std::string>(
            "SCHRIFT",
            [&options](const std::string& file) { options.fontFile = pathFromUtf8(file); },
            "die Schriftdatei, z. B. PictorelGoogEmoji.ttf")
        ->type_name(fileValue)
        ->required()
        ->check(notEmpty("font-install", "eine Schriftdatei"))
        ->group("Schrift");
    flag(*install, "--uninstall", options.uninstall,
         "entfernt die Schrift und ihren Vorrang wieder")
        ->group("Schrift");
}

}  // namespace

// Lists the options of the unnamed option groups first, then the command's own, and leaves out
// each level's help option. For export, --vendor and --all therefore come from the group.
std::vector<const CLI::Option*> optionsOf(const CLI::App& command)
{
    std::vector<const CLI::Option*> options;
    for (const CLI::App* group : command.get_subcommands({})) {
        if (group->get_name().empty()) {
            for (const CLI::Option* option : group->get_options()) {
                if (option != group->get_help_ptr()) {
                    options.push_back(option);
                }
            }
        }
    }
    for (const CLI::Option* option : command.get_options()) {
        if (option != command.get_help_ptr()) {
            options.push_back(option);
        }
    }
    return options;
}

std::vector<const CLI::App*> commandsOf(const CLI::App& app)
{
    // Drops the unnamed option groups, so only named subcommands such as vendors or export remain.
    std::vector<const CLI::App*> commands = app.get_subcommands({});
    std::erase_if(commands, [](const CLI::App* command) { return command->get_name().empty(); });
    return commands;
}

// The lambdas registered here keep references to `options`, so it must outlive every parse with
// `app`.
void defineCommandLine(CLI::App& app, CommandLineOptions& options)
{
    app.name("pictorel-cli");
    app.set_help_flag("-h,--help", "zeigt diese Hilfe");
    app.set_version_flag("--version", PICTOREL_VERSION, "zeigt die Version");
    // Throwing from the callback stops parsing as soon as --completion is read, so a missing
    // subcommand no longer counts as an error. The group "" hides the option from the help.
    app.add_option_function<std::string>("--completion",
                                         [&options](const std::string& shell) {
                                             options.completionShell = shell;
                                             throw CompletionWanted();
                                         })
        ->group("");
    // Exactly one subcommand is required: none or two is a usage error.
    app.require_subcommand(1);
    defineVendors(app, options);
    defineExport(app, options);
    defineFetch(app, options);
    defineFontInstall(app, options);
}

}  // namespace pictorel
