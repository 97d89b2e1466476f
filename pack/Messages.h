// What the chart, the download and the pack export say, in German, in one
// place: failures, the report's lines and notes, progress. What a format's
// files must hold (keys, markup) stays with the format.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace pictorel {

struct FetchProgress;
struct PackReport;

// The chart and its vendor columns.

// "Keine Herstellerspalten in Datei FILE gefunden."
std::string noVendorColumnsText(const std::filesystem::path& file);

// "Keine Emoji-Tabelle geladen: Datei FILE konnte nicht gelesen werden."
std::string chartNotReadText(const std::filesystem::path& file);

// Where the chart comes from, as the help texts say it: two lines, the page's
// name, then its address indented.
std::string chartPageLines();

// "Meinten Sie TITLE (VENDOR)? " for the column nearest a mistyped word.
std::string didYouMeanText(std::string_view titleWithVendor);

// "Herstellerspalte N gibt es nicht; die Tabelle hat COUNT Herstellerspalten
// (0 bis LAST)." for a chosen index past the chart's columns.
std::string noVendorIndexText(std::string_view word, std::size_t count);

// "Gültig sind: LIST."
std::string validVendorsText(std::string_view quotedTitles);

// "Herstellerspalte "WORD" gibt es nicht. SUGGESTIONVALID"
std::string noVendorText(std::string_view word, std::string_view suggestion,
                         std::string_view valid);

// "Herstellerspalte "WORD" ist nicht eindeutig (LIST). VALID"
std::string ambiguousVendorText(std::string_view word, std::string_view quotedTitles,
                                std::string_view valid);

// Fetching the chart. Every failure ends with how to fetch it by hand; the
// ones after a part was loaded tell that the next try resumes.

// "12,3 MB von 90,1 MB, 4,2 MB/s, noch 0:19", without the parts not known yet.
std::string fetchProgressText(const FetchProgress& progress);

// " Von Hand: die Seite ADDRESS im Browser öffnen und als FILE speichern."
std::string byHandText(std::string_view address, const std::filesystem::path& file);

// " Der geladene Teil bleibt erhalten; …" when a part was kept, else empty.
std::string resumeText(bool kept);

std::string noConnectionText(std::string_view host);
std::string unknownHostText(std::string_view host);
std::string certificateText(std::string_view host, std::string_view detail);
std::string timeoutText(std::string_view host);
std::string connectionCutText(std::string_view host);
inline constexpr char fetchCancelledText[] = "Herunterladen abgebrochen.";
std::string notLoadedText(std::string_view address, std::string_view detail);

// The server's answers; CODE is " (HTTP N)." from httpCodeText.
std::string httpCodeText(int status);
std::string pageNotFoundText(std::string_view address, std::string_view code);
std::string serverErrorText(std::string_view host, std::string_view code);
std::string pageRefusedText(std::string_view host, std::string_view address, std::string_view code);

// What was fetched is no chart; FILE, when there was one, stays as it was.
std::string notAChartText(std::string_view address, const std::filesystem::path& file,
                          bool haveChart);

// The export's request and outputs, refused before anything is written.

inline constexpr char noChartGivenText[] = "Keine Emoji-Tabelle angegeben.";

// The charts of one export differ in their vendor columns.
std::string differentColumnsText(const std::filesystem::path& file, std::string_view titles,
                                 const std::filesystem::path& firstFile,
                                 std::string_view firstTitles);

// "Herstellerspalte N gibt es nicht; die Tabelle hat COUNT Spalten (0 bis LAST)."
std::string noColumnText(std::size_t index, std::size_t count);

// "Bildgröße N ist nicht möglich; erlaubt sind MIN bis MAX Pixel."
std::string pictureSizeText(int size, int min, int max);

std::string sameOutputText(const std::filesystem::path& output, const std::filesystem::path& other);
std::string deviceNameText(std::string_view device, std::string_view path);
std::string chartInPackText(const std::filesystem::path& chart);
std::string reportInPackText(const std::filesystem::path& report);

// "Ordner "FOLDER" kann nicht angelegt werden. " before the system's reason.
std::string folderCreateText(const std::filesystem::path& folder);

// The folder of a column whose title leaves no name: "Spalte N".
std::string unnamedColumnFolder(std::size_t index);

// Unknown names in --format.
std::string unknownFormatText(std::string_view name);

// The pack's description in the index files, after its name.
std::string packDescriptionText(std::string_view name);

// The preview page's heading over pictures of no section.
inline constexpr char noSectionHeading[] = "Ohne Abschnitt";

// The report: pictures left out and notes.

// Why a picture without a "src" as long as the data URI prefix is left out.
// The window names it as it always has: "Stream-Schreibfehler".
inline constexpr char noDataUriText[] =
    "Das Bild hat keine Data-URI als src (data:image/png;base64,...).";

inline constexpr char fontFailureText[] =
    "Das Bild kann nicht in die Emoji-Schrift \u00FCbernommen werden.";

inline constexpr char lineBreakingNameText[] =
    "Name oder Text enth\u00E4lt Anf\u00FChrungszeichen oder Zeilenumbruch "
    "und passt nicht in emoticons.txt.";

// "Bild FILE fehlt im Mattermost-Archiv: …"
std::string notInArchiveText(std::string_view fileName);

// "Das Mattermost-Archiv kann nicht angelegt werden: REASON"
std::string archiveFailureText(std::string_view reason);

// "Bild FILE fehlt", a reason for archiveFailureText.
std::string pictureMissingText(std::string_view fileName);

// Adium takes only folders whose name ends in SUFFIX.
std::string adiumFolderText(std::string_view suffix, const std::filesystem::path& folder);

// Pictures in the pack's folders that it does not name.
std::string otherPicturesText(std::size_t found, bool sizeFolders);
std::string prunedText(std::size_t removed);
std::string notPrunedText(std::size_t left, std::string_view firstFailure);

// The report for the console in German: per column a line
// "TITLE: N Bilder nach FOLDER geschrieben." followed by the counts, then a
// line per failed picture and per note. Every text that comes from the chart
// or the system (titles, folders, file names, reasons, notes) goes through
// `shown` when given, say to escape the line ends a file name may hold.
std::string reportText(const PackReport& report, std::string (*shown)(std::string_view) = nullptr);

// "1 Bild" or "N Bilder": how every text counts pictures.
std::string picturesText(std::size_t count);

// "N Bilder konnten nicht umgewandelt werden." or empty when none failed.
std::string failureSummary(const PackReport& report);

}  // namespace pictorel
