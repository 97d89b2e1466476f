/*
 * Decides from argv alone whether the window opens or a text is printed instead. A lone -h or
 * --help gives the usage, chartPageLines() and the about text joined in that order. A lone
 * --version gives versionText. Any other argument gives a German complaint about the first
 * unaccepted argument with status 2.
 */
#include "window/StartOptions.h"

#include <string_view>

#include "pack/About.h"
#include "pack/ChartFetch.h"
#include "pack/Messages.h"

namespace pictorel {

namespace {

// Joined with chartPageLines() and about to form the help text.
constexpr char usage[] =
    "Aufruf:\n"
    "  Pictorel [TABELLE]\n"
    "  Pictorel -h | --help | --version\n"
    "\n"
    "Pictorel baut aus Unicodes Emoji-Tabelle ein Emoticon-Paket für Chatprogramme.\n";
// After chartPageLines().
constexpr char about[] =
    "im Browser als HTML gespeichert (\"Seite speichern unter\", nur HTML) unter dem\n"
    "Namen full-emoji-list.html. Im Fenster wählt man einen Satz (eine\n"
    "Herstellerspalte der Tabelle: Appl, Goog, ...) und den Modus, UCS-2 (nur\n"
    "Zeichen bis U+FFFF) oder UCS-4 (alle); \"Erstellen\" schreibt die Bilder und\n"
    "emoticons.txt in den Ordner \"emoticons\". Eine Tabelle lässt sich auch als\n"
    "Argument angeben oder auf das Fenster ziehen.\n"
    "\n"
    "Ordner:\n"
    "  Darf Pictorel in seinen eigenen Ordner schreiben (eine mitgenommene Kopie),\n"
    "  liest es full-emoji-list.html aus dem aktuellen Ordner und schreibt in den\n"
    "  Ordner \"emoticons\" neben dem Programm, den es dort schon geben muss.\n"
    "  Sonst (installiert) liest es die Tabelle aus dem aktuellen Ordner und\n"
    "  schreibt in \"emoticons\" darin, das es bei Bedarf anlegt. Ist der aktuelle\n"
    "  Ordner / (ein Start vom Desktop) oder nicht beschreibbar, tritt der\n"
    "  persönliche Ordner an seine Stelle.\n"
    "\n"
    "Mehr Formate, Größen und einen Bericht bietet pictorel-cli(1).\n";

}  // namespace

std::optional<StartAnswer> startOptionAnswer(int argc, const char* const argv[])
{
    if (argc < 2) {
        return std::nullopt;
    }
    const std::string_view first = argv[1];
    const bool known = first == "-h" || first == "--help" || first == "--version";
    // A known flag counts only when it is the sole argument.
    if (known && argc == 2) {
        return StartAnswer{
            first == "--version" ? versionText("Pictorel") : usage + chartPageLines() + about, 0};
    }
    // The first argument the window does not take: it takes none but these,
    // each alone.
    const std::string_view wrong = known ? argv[2] : first;
    // A leading '-' on more than one character reads as an unknown option, as with "-x". A lone
    // "-", a plain word or anything after a known flag is called an unexpected argument.
    const std::string what = !known && wrong.size() > 1 && wrong[0] == '-'
                                 ? "Unbekannte Option " + std::string(wrong) + "."
                                 : "Unerwartetes Argument \"" + std::string(wrong) + "\".";
    return StartAnswer{what + "\nMehr dazu: Pictorel --help\n", 2};
}

}  // namespace pictorel
