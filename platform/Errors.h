// The program's failures and their German messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pictorel {

// Running out of memory where no file is to blame.
inline constexpr char outOfMemoryText[] = "Nicht genug Arbeitsspeicher.";

// A failure that reaches the user; what() is the message in UTF-8.
class PictorelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text for an errno value: the program's own German text for the values
// it can meet, the system's text for the rest.
std::string systemErrorText(int errorNumber);

// The system's own text for an error number (strerror, or on Windows the
// system's message for a windowsErrorNumber; a file that another program
// holds open reads "Datei wird von einem anderen Programm verwendet").
std::string systemOwnErrorText(int errorNumber);

// The absolute form of a path as shown in messages (UTF-8).
std::string fullPathText(const std::filesystem::path& path);

// "Datei %s kann nicht geöffnet werden. %s"
PictorelError fileOpenError(const std::filesystem::path& file, int errorNumber);
// "Datei %s kann nicht gelesen werden. %s"
PictorelError fileReadError(const std::filesystem::path& file, int errorNumber);
// "Datei "%s" kann nicht erstellt werden. %s"
PictorelError fileCreateError(const std::filesystem::path& file, int errorNumber);
// "Datei "%s" kann nicht geschrieben werden. %s"
PictorelError fileWriteError(const std::filesystem::path& file, int errorNumber);
// "%s kann nicht entfernt werden. %s"
PictorelError removeError(const std::filesystem::path& path, int errorNumber);
// "%s entfernt.", what removing it says.
std::string removedText(const std::filesystem::path& path);
// "Der Pfad des Programms kann nicht ermittelt werden. %s"
PictorelError programPathError(int errorNumber);
// "Stream-Schreibfehler"
PictorelError streamWriteError();

// "Datei %s ist größer als %s und wird nicht gelesen." with the limit in the
// largest of GiB, MiB, KiB that divides it, else in bytes.
PictorelError fileTooLargeError(const std::filesystem::path& file, std::uint64_t limitBytes);
// "Nicht genug Arbeitsspeicher, um Datei %s zu lesen."
PictorelError fileReadMemoryError(const std::filesystem::path& file);
// "Nicht genug Arbeitsspeicher, um Datei "%s" zu erstellen."
PictorelError fileCreateMemoryError(const std::filesystem::path& file);
// "Datei %s kann nicht gelesen werden. Sie wurde beim Lesen gekürzt.\n", said
// when a mapped file shrinks under the reader.
std::string fileCutText(const std::filesystem::path& file);

// Installing a font for the user: failures and notes.
// "Der Ordner für %s ist unbekannt: weder er noch HOME ist gesetzt."
PictorelError unknownFolderError(std::string_view variable);
// "Vorrang für Emoji in %s eingetragen."
std::string fontPreferenceText(const std::filesystem::path& file);
inline constexpr char fontCacheRefreshedText[] = "Schriftcache aufgefrischt.";
inline constexpr char fontCacheNotRefreshedText[] =
    "fc-cache lief nicht; der Schriftcache wird beim n\u00E4chsten Start aufgefrischt.";
// Before the system's reason.
inline constexpr char fontRegistryText[] =
    "Die Schrift kann nicht in der Registrierung eingetragen werden. ";
inline constexpr char localAppDataUnknownText[] =
    "Der Ordner f\u00FCr lokale Anwendungsdaten ist unbekannt.";
// "Schrift "%s" für diesen Benutzer eingetragen."
std::string fontRegisteredText(std::string_view family);
// "Eintrag der Schrift "%s" entfernt."
std::string fontUnregisteredText(std::string_view family);
inline constexpr char fontsChangedText[] =
    "Programme \u00FCber die ge\u00E4nderten Schriften benachrichtigt.";

// Why a download failed on Windows, the details inside the message.
// "WinHTTP-Fehler %lu"
std::string winHttpErrorText(unsigned long code);
inline constexpr char noCertificateText[] = "kein Zertifikat";
inline constexpr char noCertificateChainText[] = "keine Zertifikatskette";
// "Kette %lu": the chain's error bits.
std::string certificateChainText(unsigned long errors);
inline constexpr char unknownAuthorityText[] = "unbekannte Zertifizierungsstelle";
// "Richtlinie %lu": the policy's error.
std::string certificatePolicyText(unsigned long error);

}  // namespace pictorel
