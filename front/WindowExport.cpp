/*
 * Runs the window's export of one vendor column and prepares the text the window shows around it.
 * exportEmojiPack() checks the settings, makes the output folder if asked to, and hands a
 * one-column request to writePack(). stoppableExportProgress() builds the progress callback. It
 * turns the byte position in the chart into a percent, reports only changes, and throws
 * ExportStopped to cancel. runWindowExport() catches every way the export can end and puts it into
 * a WindowExportEnd, and exportingTitle() and exportSummaryText() turn the progress and the report
 * into German text.
 */
#include "front/WindowExport.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

#include "front/WindowText.h"
#include "pack/Messages.h"
#include "pack/PackFolders.h"
#include "pack/PackReport.h"
#include "platform/Errors.h"
#include "text/Encoding.h"

namespace pictorel {

void checkExportSettings(const Chart& chart, const ExportSettings& settings)
{
    // The chart is checked first, so an unread chart is reported even when no column is chosen
    // either.
    checkChartRead(chart);
    if (settings.columnIndex < 0) {
        throw PictorelError("Bitte zuerst einen Satz auswählen.");
    }
}

int exportPercent(const PackProgress& progress, std::uintmax_t chartBytes)
{
    if (progress.position == PackProgress::chartEnd || chartBytes == 0) {
        return 100;
    }
    // The position is capped at the file size, so a position past the end gives 100, never more;
    // 45,000,000 bytes of a 90,000,000-byte chart gives 50.
    return static_cast<int>(std::min<std::uintmax_t>(progress.position, chartBytes) * 100 /
                            chartBytes);
}

PackProgressCallback stoppableExportProgress(const Chart& chart, const std::atomic<bool>& stop,
                                             std::function<void(int percent)> percentChanged)
{
    std::error_code sizeError;
    const std::uintmax_t chartBytes = std::filesystem::file_size(chart.file, sizeError);
    // Shared by the callback's copies: the export copies its settings.
    auto shown = std::make_shared<int>(-1);
    return
        [&stop, chartBytes, shown, tell = std::move(percentChanged)](const PackProgress& progress) {
            // The stop flag is checked before the percent, so a stop takes effect at the next row.
            // Throwing unwinds writePack(), and runWindowExport() records it as stopped.
            if (stop) {
                throw ExportStopped();
            }
            const int percent = exportPercent(progress, chartBytes);
            // Many rows map to the same percent, so `tell` runs only on a change, at most once per
            // value from 0 to 100.
            if (*shown != percent) {
                *shown = percent;
                tell(percent);
            }
        };
}

std::u16string exportingTitle(int percent)
{
    const std::string number = std::to_string(percent);
    // The digits are ASCII, so widening each char to char16_t is exact: 37 gives "Pictorel – 37
    // %".
    return u"Pictorel \u2013 " + std::u16string(number.begin(), number.end()) + u" %";
}

std::u16string exportSummaryText(const ColumnReport& report)
{
    // Names written twice count as pictures written, matching the number exportEmojiPack()
    // returns.
    const std::size_t pictures = report.written + report.writtenTwice;
    std::string text =
        picturesText(pictures) + " nach " + fullPathText(report.folder) + " geschrieben.";
    if (report.leftOutByMode > 0) {
        text += "\n" + std::to_string(report.leftOutByMode) +
                " Emoji ausgelassen durch den Modus UCS-2: ihre Zeichen liegen über U+FFFF, "
                "was ältere Chatprogramme nicht kennen (UCS-4 nimmt sie mit).";
    }
    if (report.withoutPicture > 0) {
        text += "\n" + std::to_string(report.withoutPicture) +
                " Emoji ohne Bild in diesem Satz ausgelassen.";
    }
    return utf8ToUtf16(text);
}

namespace {

// The window names a picture without a data URI as it always has.
PictorelError rowFailure(const std::string& reason)
{
    // Only the no-data-URI reason is mapped onto streamWriteError(); any other reason becomes a
    // PictorelError with that reason as its text.
    return reason == noDataUriText ? streamWriteError() : PictorelError(reason);
}

}  // namespace

std::size_t exportEmojiPack(Chart& chart, const ExportSettings& settings, ColumnReport* report)
{
    // Settings are refused before the output folder is created, so a refused export changes
    // nothing on disk.
    checkExportSettings(chart, settings);
    if (settings.createOutputFolder) {
        createFolder(settings.outputFolder);
    }
    PackRequest request;
    // columnIndex is non-negative here, because checkExportSettings() threw otherwise.
    request.columns.push_back({static_cast<std::size_t>(settings.columnIndex),
                               settings.outputFolder, settings.refuseFolderLink});
    request.ucs4 = settings.ucs4;
    request.progress = settings.progress;
    request.columnsBeyondTitles = true;
    PackReport pack = writePack({&chart, 1}, request);
    ColumnReport& column = pack.columns.front();
    // Counted before `column` may be moved into `*report`.
    const std::size_t written = column.written + column.writtenTwice;
    if (report != nullptr) {
        *report = std::move(column);
    } else if (!column.failed.empty()) {
        // The pack is whole without the rows left out; the window still
        // shows why the first of them could not be written.
        throw rowFailure(column.failed.front().reason);
    }
    return written;
}

WindowExportEnd runWindowExport(Chart& chart, const ExportSettings& settings)
{
    WindowExportEnd end;
    try {
        // With a report given, rows that fail do not throw; they come back in `end.report.failed`
        // and are turned into the same message the throwing path would give.
        exportEmojiPack(chart, settings, &end.report);
        if (!end.report.failed.empty()) {
            end.failure = rowFailure(end.report.failed.front().reason).what();
        }
    } catch (const ExportStopped&) {
        end.stopped = true;
    } catch (...) {
        end.failure = currentFailureMessage();
    }
    return end;
}

}  // namespace pictorel
