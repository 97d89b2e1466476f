/*
 * Builds the German notes and failure messages that pictorel-cli prints after a command, each by
 * joining fixed text with the caller's values. Every path goes through fullPathText, so all
 * messages show a file the same absolute way. The chart's addresses come from chartAddress and
 * skinToneChartAddress, so the source message follows any change there. None of these functions
 * keeps state or escapes control characters in its arguments.
 */
#include "cli/Messages.h"

#include "pack/ChartFetch.h"
#include "platform/Errors.h"

namespace pictorel {

std::string moreAboutText(std::string_view what)
{
    return "Mehr dazu: pictorel-cli " + std::string(what);
}

std::string invalidValueText(std::string_view value, std::string_view option,
                             std::string_view allowed)
{
    return "Ungültiger Wert \"" + std::string(value) + "\" für " + std::string(option) +
           " (erlaubt: " + std::string(allowed) + ").";
}

std::string chartSourceText()
{
    return "Die Emoji-Tabelle ist Unicodes Seite \"Full Emoji List\" (" + chartAddress() +
           "): pictorel-cli fetch lädt sie herunter (oder im Browser als HTML speichern); dazu "
           "passt die Seite mit den Hautfarben (" +
           skinToneChartAddress() + ").";
}

std::string chartVersionText(std::string_view version)
{
    return "Emoji-Version der Tabelle: " + std::string(version);
}

std::string folderMadeText(const std::filesystem::path& folder)
{
    return "Ordner " + fullPathText(folder) + " angelegt.";
}

std::string fetchedText(std::string_view address, const std::filesystem::path& file,
                        const FetchResult& result)
{
    // An unchanged fetch names only the file, with no address or version.
    if (result.unchanged) {
        return fullPathText(file) + " ist aktuell.";
    }
    // The version part appears only when the fetch reported one, giving "ADDRESS nach FILE geladen
    // (Emoji VERSION)."; an empty version ends the message at "geladen.".
    return std::string(address) + " nach " + fullPathText(file) + " geladen" +
           (result.version.empty() ? "" : " (Emoji " + result.version + ")") + ".";
}

std::string columnLeftOutText(std::string_view title, std::string_view reason)
{
    return std::string(title) + ": ausgelassen. " + std::string(reason);
}

std::string columnsLeftOutText(std::size_t columns, std::string_view firstReason)
{
    // Only a count of exactly one takes the singular wording, without the number. Any other count,
    // zero included, takes the plural form and names the first reason; for example, 3 gives "3
    // Spalten ausgelassen, die erste: REASON".
    return (columns == 1 ? std::string("1 Spalte ausgelassen: ")
                         : std::to_string(columns) + " Spalten ausgelassen, die erste: ") +
           std::string(firstReason);
}

std::string reportWrittenText(const std::filesystem::path& file)
{
    return "Bericht nach " + fullPathText(file) + " geschrieben.";
}

std::string notAFontText(const std::filesystem::path& file)
{
    return "Die Datei " + fullPathText(file) + " ist keine Schrift mit einem Familiennamen.";
}

std::string fontCopiedText(std::string_view family, const std::filesystem::path& file)
{
    return "Schrift \"" + std::string(family) + "\" nach " + fullPathText(file) + " kopiert.";
}

std::string fontNotInstalledText(std::string_view family)
{
    return "Die Schrift \"" + std::string(family) + "\" ist nicht installiert.";
}

}  // namespace pictorel
