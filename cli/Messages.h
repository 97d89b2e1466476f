// What pictorel-cli says after a command, in German, in one place: the
// commands' notes and failures. The help is HelpText's, the options'
// descriptions are the definition's table, the parser words its usage
// errors itself.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace pictorel {

struct FetchResult;

// "Mehr dazu: pictorel-cli WHAT", after a message that the help or a
// command explains.
std::string moreAboutText(std::string_view what);

// "Ungültiger Wert "VALUE" für OPTION (erlaubt: ALLOWED)."
std::string invalidValueText(std::string_view value, std::string_view option,
                             std::string_view allowed);

// Where charts come from, after the message for one that is not there.
std::string chartSourceText();

// "Emoji-Version der Tabelle: VERSION"
std::string chartVersionText(std::string_view version);

// "Ordner FOLDER angelegt."
std::string folderMadeText(const std::filesystem::path& folder);

// "FILE ist aktuell." or "ADDRESS nach FILE geladen (Emoji VERSION)."
std::string fetchedText(std::string_view address, const std::filesystem::path& file,
                        const FetchResult& result);

// "TITLE: ausgelassen. REASON"
std::string columnLeftOutText(std::string_view title, std::string_view reason);

// "1 Spalte ausgelassen: REASON", or for more "N Spalten ausgelassen, die
// erste: REASON".
std::string columnsLeftOutText(std::size_t columns, std::string_view firstReason);

// "Bericht nach FILE geschrieben."
std::string reportWrittenText(const std::filesystem::path& file);

// font-install's notes and failures.
std::string notAFontText(const std::filesystem::path& file);
std::string fontCopiedText(std::string_view family, const std::filesystem::path& file);
std::string fontNotInstalledText(std::string_view family);

}  // namespace pictorel
