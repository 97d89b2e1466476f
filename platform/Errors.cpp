/*
 * Builds the German messages the program shows for failures: errno values map to fixed German
 * texts, with the system's own text for the rest, and paths appear in their absolute UTF-8 form.
 * fileError() joins both into the shared "Datei … kann nicht … werden." sentence, and the open,
 * read, create and write errors differ in it only by verb and quoting. The remaining functions put
 * fixed sentences around a path, a font family or a number.
 */
#include "platform/Errors.h"

#include <cerrno>
#include <system_error>

#include "platform/FileNames.h"

namespace pictorel {

namespace {

// German texts for the errno values that opening, reading and writing files
// and folders can meet; nullptr for the rest.
const char* germanErrorText(int errorNumber)
{
    // Any value not listed, including the Windows-coded numbers above every errno value, returns
    // nullptr, so systemErrorText asks the system.
    switch (errorNumber) {
        case ENOENT:
            return "Datei oder Ordner nicht vorhanden";
        case EACCES:
            return "Zugriff verweigert";
        case EPERM:
            return "Vorgang nicht erlaubt";
        case EEXIST:
            return "Datei schon vorhanden";
        case ENOTDIR:
            return "Kein Ordner";
        case EISDIR:
            return "Ist ein Ordner";
        case ENOTEMPTY:
            return "Ordner nicht leer";
        case ENOSPC:
            return "Kein Platz mehr auf dem Datenträger";
#ifdef EDQUOT
        case EDQUOT:
            return "Speicherkontingent erschöpft";
#endif
        case EFBIG:
            return "Datei zu groß";
        case EROFS:
            return "Datenträger nur lesbar";
        case EIO:
            return "Ein-/Ausgabefehler";
        case EINVAL:
            return "Ungültiger Wert";
        case EILSEQ:
            return "Ungültige Zeichenfolge";
        case ENAMETOOLONG:
            return "Name zu lang";
        case ELOOP:
            return "Zu viele symbolische Verknüpfungen";
        case EMFILE:
            return "Zu viele offene Dateien";
        case ENFILE:
            return "Zu viele offene Dateien im System";
        case ENOMEM:
            return "Nicht genug Arbeitsspeicher";
        case EBUSY:
            return "Datei oder Gerät belegt";
        case ETXTBSY:
            return "Programmdatei in Gebrauch";
        case EXDEV:
            return "Nicht auf demselben Datenträger";
        case EAGAIN:
            return "Zurzeit nicht verfügbar";
        case ENXIO:
        case ENODEV:
            return "Gerät nicht vorhanden";
        case EOVERFLOW:
            return "Wert zu groß für den Datentyp";
        case EMLINK:
            return "Zu viele Verknüpfungen";
#ifdef ESTALE
        case ESTALE:
            return "Veralteter Dateiverweis";
#endif
        case EOPNOTSUPP:
            return "Vorgang nicht unterstützt";
        default:
            return nullptr;
    }
}

}  // namespace

std::string systemErrorText(int errorNumber)
{
    const char* german = germanErrorText(errorNumber);
    // A nullptr from the table selects the system's text, so every number yields some message.
    return german != nullptr ? german : systemOwnErrorText(errorNumber);
}

// fullPath makes the path absolute before it is turned into UTF-8 text.
std::string fullPathText(const std::filesystem::path& path) { return pathToUtf8(fullPath(path)); }

namespace {

// Selects whether fileError wraps the path in double quotes.
enum class PathStyle { Bare, Quoted };

// "Datei <path> kann nicht <verb> werden. <system text>"
PictorelError fileError(const std::filesystem::path& file, PathStyle style, const char* verb,
                        int errorNumber)
{
    // Create and write errors put the path in double quotes, while open and read errors show it
    // bare.
    const std::string quote = style == PathStyle::Quoted ? "\"" : "";
    return PictorelError("Datei " + quote + fullPathText(file) + quote + " kann nicht " + verb +
                         " werden. " + systemErrorText(errorNumber));
}

}  // namespace

PictorelError fileOpenError(const std::filesystem::path& file, int errorNumber)
{
    return fileError(file, PathStyle::Bare, "geöffnet", errorNumber);
}

PictorelError fileReadError(const std::filesystem::path& file, int errorNumber)
{
    return fileError(file, PathStyle::Bare, "gelesen", errorNumber);
}

PictorelError fileCreateError(const std::filesystem::path& file, int errorNumber)
{
    return fileError(file, PathStyle::Quoted, "erstellt", errorNumber);
}

PictorelError fileWriteError(const std::filesystem::path& file, int errorNumber)
{
    return fileError(file, PathStyle::Quoted, "geschrieben", errorNumber);
}

PictorelError removeError(const std::filesystem::path& path, int errorNumber)
{
    // Starts with the bare path and no "Datei", unlike the file errors.
    return PictorelError(fullPathText(path) + " kann nicht entfernt werden. " +
                         systemErrorText(errorNumber));
}

std::string removedText(const std::filesystem::path& path)
{
    return fullPathText(path) + " entfernt.";
}

PictorelError programPathError(int errorNumber)
{
    return PictorelError("Der Pfad des Programms kann nicht ermittelt werden. " +
                         systemErrorText(errorNumber));
}

// The only error here with no system reason attached.
PictorelError streamWriteError() { return PictorelError("Stream-Schreibfehler"); }

PictorelError fileTooLargeError(const std::filesystem::path& file, std::uint64_t limitBytes)
{
    static constexpr const char* units[] = {"GiB", "MiB", "KiB"};
    std::string limit = std::to_string(limitBytes) + " Byte";
    for (int k = 0; k < 3; ++k) {
        // The divisors run 2^30, 2^20, 2^10, so the largest unit that divides evenly is chosen:
        // 3221225472 gives "3 GiB", 1572864 gives "1536 KiB", and 1000 stays "1000 Byte".
        const std::uint64_t unit = std::uint64_t(1) << (10 * (3 - k));
        // Zero would divide evenly by every unit, so it keeps the default "0 Byte".
        if (limitBytes != 0 && limitBytes % unit == 0) {
            limit = std::to_string(limitBytes / unit) + " " + units[k];
            break;
        }
    }
    return PictorelError("Datei " + fullPathText(file) + " ist größer als " + limit +
                         " und wird nicht gelesen.");
}

PictorelError fileReadMemoryError(const std::filesystem::path& file)
{
    return PictorelError("Nicht genug Arbeitsspeicher, um Datei " + fullPathText(file) +
                         " zu lesen.");
}

PictorelError fileCreateMemoryError(const std::filesystem::path& file)
{
    return PictorelError("Nicht genug Arbeitsspeicher, um Datei \"" + fullPathText(file) +
                         "\" zu erstellen.");
}

std::string fileCutText(const std::filesystem::path& file)
{
    // Returns plain text that already ends in a line break, not a PictorelError.
    return "Datei " + fullPathText(file) +
           " kann nicht gelesen werden. Sie wurde beim Lesen gekürzt.\n";
}

// variable is shown as given, beside HOME, in a message saying neither of them is set.
PictorelError unknownFolderError(std::string_view variable)
{
    return PictorelError("Der Ordner f\u00FCr " + std::string(variable) +
                         " ist unbekannt: weder er noch HOME ist gesetzt.");
}

std::string fontPreferenceText(const std::filesystem::path& file)
{
    return "Vorrang f\u00FCr Emoji in " + fullPathText(file) + " eingetragen.";
}

std::string fontRegisteredText(std::string_view family)
{
    return "Schrift \"" + std::string(family) + "\" f\u00FCr diesen Benutzer eingetragen.";
}

std::string fontUnregisteredText(std::string_view family)
{
    return "Eintrag der Schrift \"" + std::string(family) + "\" entfernt.";
}

std::string winHttpErrorText(unsigned long code)
{
    return "WinHTTP-Fehler " + std::to_string(code);
}

// The chain and policy texts carry only the raw number; nothing turns it into words.
std::string certificateChainText(unsigned long errors) { return "Kette " + std::to_string(errors); }

std::string certificatePolicyText(unsigned long error)
{
    return "Richtlinie " + std::to_string(error);
}

}  // namespace pictorel
