#include "front/WindowExport.h"

#include "pack/PackFolders.h"
#include "platform/Errors.h"

namespace pictorel {

std::size_t exportEmojiPack(Chart& chart, const ExportSettings& settings, ColumnReport* report)
{
    checkChartRead(chart);
    if (settings.columnIndex < 0) {
        throw PictorelError("Bitte zuerst einen Satz auswählen.");
    }
    if (settings.createOutputFolder) {
        createFolder(settings.outputFolder);
    }
    PackRequest request;
    request.columns.push_back({static_cast<std::size_t>(settings.columnIndex),
                               settings.outputFolder, settings.refuseFolderLink});
    request.ucs4 = settings.ucs4;
    request.progress = settings.progress;
    request.columnsBeyondTitles = true;
    PackReport pack = writePack({&chart, 1}, request);
    ColumnReport& column = pack.columns.front();
    const std::size_t written = column.written + column.writtenTwice;
    if (report != nullptr) {
        *report = std::move(column);
    } else if (!column.failed.empty()) {
        // The pack is whole without the rows left out; the window still
        // shows why the first of them could not be written.
        const std::string& reason = column.failed.front().reason;
        throw reason == noDataUriText ? streamWriteError() : PictorelError(reason);
    }
    return written;
}

}  // namespace pictorel
