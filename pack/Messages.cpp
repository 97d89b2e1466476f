/*
 * Builds the German texts for loading the chart, downloading it and exporting the pack, from the
 * values they name. Most functions only join strings; fetchProgressText and megabytes compute, and
 * reportText walks a report. Sizes are decimal megabytes with a comma as the decimal mark. Counts
 * of pictures and columns pick singular or plural forms, either through picturesText or with their
 * own check. Many fragments begin with a space or end with a stop or space, so that callers can
 * append them to another sentence.
 */
#include "pack/Messages.h"

#include <chrono>
#include <cmath>

#include "pack/ChartFetch.h"
#include "pack/PackReport.h"
#include "platform/Errors.h"

namespace pictorel {

namespace {

// "12,3 MB" (decimal units, as browsers show downloads).
std::string megabytes(double bytes)
{
    // Rounds to whole tenths of a megabyte (100000 bytes each): 12345678 bytes gives 123.46,
    // rounded to 123.
    const long long tenths = std::llround(bytes / 100000.0);
    // Splits the tenths into whole megabytes and the tenth digit with a German decimal comma, so
    // 123 becomes "12,3 MB".
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " MB";
}

}  // namespace

std::string noVendorColumnsText(const std::filesystem::path& file)
{
    return "Keine Herstellerspalten in Datei " + fullPathText(file) + " gefunden.";
}

std::string chartNotReadText(const std::filesystem::path& file)
{
    return "Keine Emoji-Tabelle geladen: Datei " + fullPathText(file) +
           " konnte nicht gelesen werden.";
}

std::string chartPageLines()
{
    return "Die Tabelle ist Unicodes Seite \"Full Emoji List\",\n  " + chartAddress() + ",\n";
}

std::string didYouMeanText(std::string_view titleWithVendor)
{
    // The trailing space lets this go straight before validVendorsText's sentence, for example as
    // noVendorText's suggestion.
    return "Meinten Sie " + std::string(titleWithVendor) + "? ";
}

std::string noVendorIndexText(std::string_view word, std::size_t count)
{
    // A single column gets the singular and the range "(0)". Otherwise the range ends at count -
    // 1, so 3 columns give "3 Herstellerspalten (0 bis 2).".
    return "Herstellerspalte " + std::string(word) + " gibt es nicht; die Tabelle hat " +
           (count == 1 ? "1 Herstellerspalte (0)."
                       : std::to_string(count) + " Herstellerspalten (0 bis " +
                             std::to_string(count - 1) + ").");
}

std::string validVendorsText(std::string_view quotedTitles)
{
    return "Gültig sind: " + std::string(quotedTitles) + ".";
}

std::string noVendorText(std::string_view word, std::string_view suggestion, std::string_view valid)
{
    // The suggestion and the list of valid titles are joined with no separator. With an empty
    // suggestion only the list follows.
    return "Herstellerspalte \"" + std::string(word) + "\" gibt es nicht. " +
           std::string(suggestion) + std::string(valid);
}

std::string ambiguousVendorText(std::string_view word, std::string_view quotedTitles,
                                std::string_view valid)
{
    return "Herstellerspalte \"" + std::string(word) + "\" ist nicht eindeutig (" +
           std::string(quotedTitles) + "). " + std::string(valid);
}

std::string fetchProgressText(const FetchProgress& progress)
{
    // Received includes resumed bytes, so this count can start above zero on the first report.
    std::string text = megabytes(static_cast<double>(progress.received));
    if (progress.total > 0) {
        text += " von " + megabytes(static_cast<double>(progress.total));
    }
    const double seconds = std::chrono::duration<double>(progress.elapsed).count();
    // The rate waits for half a second and some bytes of this transfer. Before that, a tiny time
    // would give a wild rate or a division by zero.
    if (seconds >= 0.5 && progress.transferred > 0) {
        // Uses only this transfer's bytes, so a resumed part already on disk does not inflate the
        // speed.
        const double rate = static_cast<double>(progress.transferred) / seconds;
        text += ", " + megabytes(rate) + "/s";
        // This is skipped while the total is unknown (0) or already reached, so no remaining time
        // is shown then.
        if (progress.total > progress.received) {
            // Gives the seconds left at the current rate. Example: (90.1 MB - 12.3 MB) / 4.2 MB/s
            // is 18.5, which rounds to 19.
            const long long left =
                std::llround(static_cast<double>(progress.total - progress.received) / rate);
            // Shows the time as minutes:seconds, padding seconds below 10 with a zero. So 19 gives
            // "0:19" and 125 gives "2:05"; the minutes have no upper limit.
            text += ", noch " + std::to_string(left / 60) + ":" + (left % 60 < 10 ? "0" : "") +
                    std::to_string(left % 60);
        }
    }
    return text;
}

std::string byHandText(std::string_view address, const std::filesystem::path& file)
{
    // The leading space lets this follow a failure message as a second sentence.
    return " Von Hand: die Seite " + std::string(address) + " im Browser öffnen und als " +
           fullPathText(file) + " speichern.";
}

std::string resumeText(bool kept)
{
    // Gives an empty string when nothing was kept, so callers can append it unconditionally.
    return kept ? " Der geladene Teil bleibt erhalten; der nächste Versuch setzt dort fort." : "";
}

std::string noConnectionText(std::string_view host)
{
    return "Keine Verbindung zu " + std::string(host) +
           ". Bitte die Netzwerkverbindung (und einen Proxy) prüfen und es erneut versuchen.";
}

std::string unknownHostText(std::string_view host)
{
    return "Der Name " + std::string(host) +
           " kann nicht aufgelöst werden. Bitte die Netzwerkverbindung und die Adresse prüfen.";
}

std::string certificateText(std::string_view host, std::string_view detail)
{
    return "Das Zertifikat von " + std::string(host) +
           " ist ungültig oder nicht vertrauenswürdig (" + std::string(detail) +
           "); nichts wurde geladen. Bitte Datum und Uhrzeit des Rechners prüfen.";
}

std::string timeoutText(std::string_view host)
{
    return std::string(host) + " antwortet nicht mehr (Zeitüberschreitung).";
}

std::string connectionCutText(std::string_view host)
{
    return "Die Verbindung zu " + std::string(host) + " ist abgebrochen.";
}

std::string notLoadedText(std::string_view address, std::string_view detail)
{
    return std::string(address) + " kann nicht geladen werden (" + std::string(detail) + ").";
}

// Ends in its own stop, so the texts that embed it either continue with " Bitte …" or end right
// after it.
std::string httpCodeText(int status) { return " (HTTP " + std::to_string(status) + ")."; }

std::string pageNotFoundText(std::string_view address, std::string_view code)
{
    return "Unter " + std::string(address) + " gibt es die Seite nicht" + std::string(code) +
           " Bitte die Adresse prüfen.";
}

std::string serverErrorText(std::string_view host, std::string_view code)
{
    return "Der Server " + std::string(host) + " meldet einen Fehler" + std::string(code) +
           " Bitte später erneut versuchen.";
}

std::string pageRefusedText(std::string_view host, std::string_view address, std::string_view code)
{
    return "Der Server " + std::string(host) + " verweigert die Seite " + std::string(address) +
           std::string(code);
}

std::string notAChartText(std::string_view address, const std::filesystem::path& file,
                          bool haveChart)
{
    // With an earlier chart present, the text adds that the file stays unchanged; otherwise the
    // sentence simply ends.
    return "Unter " + std::string(address) +
           " steht keine Emoji-Tabelle (keine Herstellerspalten)" +
           (haveChart ? "; " + fullPathText(file) + " bleibt unverändert." : ".");
}

std::string differentColumnsText(const std::filesystem::path& file, std::string_view titles,
                                 const std::filesystem::path& firstFile,
                                 std::string_view firstTitles)
{
    return "Die Herstellerspalten der Datei " + fullPathText(file) + " (" + std::string(titles) +
           ") weichen von denen der Datei " + fullPathText(firstFile) + " (" +
           std::string(firstTitles) + ") ab.";
}

std::string noColumnText(std::size_t index, std::size_t count)
{
    return "Herstellerspalte " + std::to_string(index) + " gibt es nicht; die Tabelle hat " +
           std::to_string(count) + " Spalten (0 bis " + std::to_string(count - 1) + ").";
}

std::string pictureSizeText(int size, int min, int max)
{
    return "Bildgr\u00F6\u00DFe " + std::to_string(size) +
           " ist nicht m\u00F6glich; erlaubt sind " + std::to_string(min) + " bis " +
           std::to_string(max) + " Pixel.";
}

std::string sameOutputText(const std::filesystem::path& output, const std::filesystem::path& other)
{
    return "Die Ausgabe " + fullPathText(output) + " w\u00E4re dieselbe Datei wie " +
           fullPathText(other) + "; nichts wurde geschrieben.";
}

std::string deviceNameText(std::string_view device, std::string_view path)
{
    // The path is added in parentheses only when it differs from the bare device name, so a plain
    // "NUL" is not named twice.
    return "\"" + std::string(device) +
           "\" ist unter Windows ein Ger\u00E4tename und kann keine Ausgabe sein" +
           (path == device ? "" : " (" + std::string(path) + ")") + "; nichts wurde geschrieben.";
}

std::string chartInPackText(const std::filesystem::path& chart)
{
    return "Die Emoji-Tabelle " + fullPathText(chart) +
           " liegt im Paketordner und w\u00FCrde \u00FCberschrieben; nichts wurde geschrieben.";
}

std::string reportInPackText(const std::filesystem::path& report)
{
    return "Die Ausgabe " + fullPathText(report) +
           " w\u00E4re eine Datei des Pakets; nichts wurde geschrieben.";
}

std::string folderCreateText(const std::filesystem::path& folder)
{
    return "Ordner \"" + fullPathText(folder) + "\" kann nicht angelegt werden. ";
}

std::string unnamedColumnFolder(std::size_t index) { return "Spalte " + std::to_string(index); }

std::string unknownFormatText(std::string_view name)
{
    return "Unbekanntes Format \u201E" + std::string(name) +
           "\u201C. M\u00F6glich sind: emoticons, pidgin, psi, adium, mattermost, json, html, "
           "font.";
}

std::string packDescriptionText(std::string_view name)
{
    return std::string(name) + ": Emoji-Bilder aus Unicodes Emoji-Tabelle, erstellt mit Pictorel";
}

std::string notInArchiveText(std::string_view fileName)
{
    return "Bild " + std::string(fileName) +
           " fehlt im Mattermost-Archiv: ZIP-Archive nehmen keine Steuerzeichen im Namen.";
}

std::string archiveFailureText(std::string_view reason)
{
    return "Das Mattermost-Archiv kann nicht angelegt werden: " + std::string(reason);
}

std::string pictureMissingText(std::string_view fileName)
{
    return "Bild " + std::string(fileName) + " fehlt";
}

std::string adiumFolderText(std::string_view suffix, const std::filesystem::path& folder)
{
    return "Adium nimmt nur Ordner mit der Endung \"" + std::string(suffix) + "\"; " +
           fullPathText(folder) + " hei\u00DFt anders.";
}

std::string otherPicturesText(std::size_t found, bool sizeFolders)
{
    // With size folders present, the text adds that they were searched too. The count goes through
    // picturesText for the singular "1 Bild".
    return "Im Ordner " + std::string(sizeFolders ? "und seinen Größenordnern " : "") +
           "liegen noch " + picturesText(found) +
           ", die das Paket nicht nennt (wohl von einem früheren Export); --prune entfernt sie.";
}

std::string prunedText(std::size_t removed)
{
    return picturesText(removed) + " eines früheren Exports entfernt.";
}

std::string notPrunedText(std::size_t left, std::string_view firstFailure)
{
    return picturesText(left) + " ließen sich nicht entfernen, als erstes " +
           std::string(firstFailure);
}

std::string reportText(const PackReport& report, std::string (*shown)(std::string_view))
{
    // When no escaping function is given, texts pass through unchanged.
    const auto show = [shown](std::string_view text) {
        return shown != nullptr ? shown(text) : std::string(text);
    };
    std::string text;
    for (const ColumnReport& column : report.columns) {
        // The title is escaped once and reused as the prefix of this column's failure and note
        // lines.
        const std::string title = show(column.title);
        text += title + ": " + std::to_string(column.written) + " Bilder nach " +
                show(fullPathText(column.folder)) + " geschrieben.";
        // Every reason for leaving a picture out is listed even when its count is 0, and the
        // column's summary ends with this line break.
        text += " Ausgelassen: " + std::to_string(column.leftOutByMode) + " durch den Modus, " +
                std::to_string(column.leftOutBySkinTone) + " durch die Hautfarbe, " +
                std::to_string(column.withoutPicture) + " ohne Bild; " +
                std::to_string(column.writtenTwice) + " Dateinamen doppelt vergeben, " +
                std::to_string(column.failed.size()) + " nicht umwandelbar.\n";
        // Each failure and note gets its own line, indented two spaces and prefixed with the
        // column title.
        for (const FailedPicture& failed : column.failed) {
            text += "  " + title + ": Bild " + show(failed.fileName) + " nicht umgewandelt. " +
                    show(failed.reason) + "\n";
        }
        for (const std::string& note : column.notes) {
            text += "  " + title + ": " + show(note) + "\n";
        }
    }
    return text;
}

std::string picturesText(std::size_t count)
{
    // Every picture count in these texts goes through here, so "1 Bild" is the only singular form.
    return count == 1 ? "1 Bild" : std::to_string(count) + " Bilder";
}

std::string failureSummary(const PackReport& report)
{
    const std::size_t failed = report.failedCount();
    // Returns an empty string when nothing failed, so a caller can print or append the result
    // without checking first.
    if (failed == 0) {
        return "";
    }
    return failed == 1 ? "1 Bild konnte nicht umgewandelt werden."
                       : std::to_string(failed) + " Bilder konnten nicht umgewandelt werden.";
}

}  // namespace pictorel
