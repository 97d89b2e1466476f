#include "pack/PackEngine.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "pack/Messages.h"
#include "pack/PackFolders.h"
#include "pack/detail/ChartTokens.h"
#include "pack/detail/OtherPictures.h"
#include "pack/detail/RowListing.h"
#include "pack/detail/RowWalk.h"
#include "pack/formats/ColourFont.h"
#include "pack/formats/EmoticonsFile.h"
#include "pack/formats/MattermostImport.h"
#include "platform/Errors.h"
#include "platform/FileNames.h"
#include "platform/Processors.h"
#include "text/Encoding.h"

namespace pictorel {

namespace {

std::string joinTitles(const std::vector<std::u16string>& titles)
{
    std::string list;
    for (const std::u16string& title : titles) {
        if (!list.empty()) {
            list += ", ";
        }
        list += utf16ToUtf8(title);
    }
    return list;
}

void checkRequest(std::span<const Chart> charts, const PackRequest& request)
{
    if (charts.empty()) {
        throw PictorelError(noChartGivenText);
    }
    const Chart& first = charts.front();
    for (const Chart& chart : charts) {
        checkChartRead(chart);
        if (chart.titles != first.titles) {
            throw PictorelError(differentColumnsText(chart.file, joinTitles(chart.titles),
                                                     first.file, joinTitles(first.titles)));
        }
    }
    for (const ColumnRequest& column : request.columns) {
        if (column.index >= first.titles.size() && !request.columnsBeyondTitles) {
            throw PictorelError(noColumnText(column.index, first.titles.size()));
        }
    }
    for (const int size : request.sizes) {
        if (size < minPictureSize || size > maxPictureSize) {
            throw PictorelError(pictureSizeText(size, minPictureSize, maxPictureSize));
        }
    }
}

// A size folder inside the column folder, which must exist.
void makeSizeFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    if (error) {
        throw folderCreateError(folder, error.value());
    }
}

// Every folder of a walk keeps a directory handle open until the walk ends:
// a walk takes columns up to as many folders as the process may open, less
// room for what else is open (the standard streams, the chart, libraries)
// and the files in flight (one per worker and the writer, with the
// look-ups beside them); the columns beyond go into a further walk.
std::size_t foldersPerWalk(unsigned workers)
{
    const std::size_t limit = openFileLimit();
    // An eighth for a window's own handles besides.
    const std::size_t reserve = limit / 8 + 32 + 2 * std::size_t{workers + 1};
    return limit > reserve ? limit - reserve : 1;
}

constexpr std::string_view adiumFolderSuffix = ".AdiumEmoticonset";

// A picture the font could not take: named like a picture that could not
// be converted.
FailedPicture fontFailure(const PackEntry& entry, bool listRows)
{
    FailedPicture failed{entry.fileName, fontFailureText, {}};
    if (listRows) {
        const std::size_t dot = entry.fileName.rfind('.');
        failed.row = {codePointsText(std::string_view(entry.fileName).substr(0, dot)),
                      entry.shortName};
    }
    return failed;
}

// An index file whose name a folder or special file has taken is left out
// and named in the report, like a picture; the other files are written.
void writeIndexFile(ColumnPack& column, OutputFolder& folder, const std::string& name,
                    std::string_view bytes)
{
    try {
        writeChangedFile(folder, name, bytes.data(), bytes.size());
    } catch (const NameTakenError& error) {
        column.report.failed.push_back({name, error.what(), {}});
    }
}

// `sizes` as the walk had them: one per folder, 0 for the chart's own.
void writeIndexFiles(ColumnPack& column, const PackRequest& request, const std::vector<int>& sizes,
                     const std::string& chartVersion)
{
    const PackPictures noPictures;
    for (std::size_t f = 0; f < column.folders.size(); ++f) {
        const std::unique_ptr<OutputFolder>& folder = column.folders[f];
        PackMeta meta = request.meta;
        meta.columnTitle = column.report.title;
        meta.pictureSize = sizes[f];
        meta.ucs4 = request.ucs4;
        meta.chartVersion = chartVersion;
        meta.aliases = request.aliases;
        meta.withoutSkinTones = request.skinTones == SkinTones::None;
        meta.oneOfSeveral = request.columns.size() > 1 || sizes.size() > 1;
        if (meta.created.empty()) {
            meta.created = todayIsoDate();
        }
        for (const PackFormat format : request.formats) {
            if (format == PackFormat::Emoticons) {
                const std::string text = renderEmoticonsFile(column.entries, request.aliases);
                writeIndexFile(column, *folder, std::string(indexFileName(format)), text);
                continue;
            }
            const PackPictures& pictures =
                f < column.pictures.size() ? column.pictures[f] : noPictures;
            std::vector<IndexFile> files;
            if (format == PackFormat::Font) {
                std::vector<const PackEntry*> leftOut;
                files = renderColourFont(column.entries, meta, pictures, leftOut);
                for (const PackEntry* entry : leftOut) {
                    column.report.failed.push_back(fontFailure(*entry, request.listRows));
                }
            } else {
                files = renderIndexFiles(format, column.entries, meta, request.aliases, pictures);
            }
            for (const IndexFile& file : files) {
                writeIndexFile(column, *folder, file.name, file.bytes);
            }
        }
    }
    if (request.formats.contains(PackFormat::Mattermost)) {
        for (const PackEntry* entry : mattermostLeftOut(column.entries)) {
            column.report.notes.push_back(notInArchiveText(entry->fileName));
        }
    }
    if (request.formats.contains(PackFormat::Adium) &&
        !pathToUtf8(column.report.folder.filename()).ends_with(adiumFolderSuffix)) {
        column.report.notes.push_back(adiumFolderText(adiumFolderSuffix, column.report.folder));
    }
}

WalkOptions walkOptions(const PackRequest& request)
{
    WalkOptions options;
    options.ucs4 = request.ucs4;
    options.skinTones = request.skinTones;
    options.listRows = request.listRows;
    options.readNames =
        request.listRows || request.aliases ||
        std::any_of(request.formats.begin(), request.formats.end(), [](PackFormat f) {
            // The font needs the emoji texts alone.
            return f != PackFormat::Emoticons && f != PackFormat::Font;
        });
    // Index files declare their pictures PNG, so they get PNG whatever the chart holds.
    options.conversion.png = request.png || declaresPng(request.formats);
    options.conversion.filter = request.filter;
    options.convert = !request.sizes.empty() || options.conversion.png;
    if (!request.sizes.empty()) {
        options.conversion.sizes.clear();
        for (const int size : request.sizes) {
            if (std::find(options.conversion.sizes.begin(), options.conversion.sizes.end(), size) ==
                options.conversion.sizes.end()) {
                options.conversion.sizes.push_back(size);
            }
        }
    }
    options.workers = request.workers != 0 ? request.workers : usableProcessors();
    options.writeBehind = options.workers > 1;
    options.progress = request.progress ? &request.progress : nullptr;
    options.plainLines = request.formats.contains(PackFormat::Emoticons);
    options.formats = request.formats;
    return options;
}

std::vector<ColumnPack> openColumns(const Chart& chart, std::span<const ColumnRequest> wanted,
                                    const std::vector<int>& sizes)
{
    std::vector<ColumnPack> columns(wanted.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const ColumnRequest& request = wanted[c];
        ColumnPack& column = columns[c];
        column.index = request.index;
        column.report.index = request.index;
        if (request.index < chart.titles.size()) {
            column.report.title = columnTitle(chart, request.index);
        }
        column.report.folder = request.folder;
        if (sizes.size() == 1) {
            column.folders.push_back(std::make_unique<OutputFolder>(
                request.folder,
                request.refuseFolderLink ? FolderLink::Refuse : FolderLink::Follow));
            continue;
        }
        for (const int size : sizes) {
            const std::filesystem::path folder = request.folder / std::to_string(size);
            makeSizeFolder(folder);
            // The size folders are the program's own, like the column folders.
            column.folders.push_back(std::make_unique<OutputFolder>(folder, FolderLink::Refuse));
        }
    }
    return columns;
}

// One walk of every chart's rows for the columns `wanted`, their index files
// after it; their reports are added to `report`.
void walkColumns(std::span<Chart> charts, const PackRequest& request, const WalkOptions& options,
                 std::span<const ColumnRequest> wanted, PackReport& report)
{
    std::vector<ColumnPack> columns = openColumns(charts.front(), wanted, options.conversion.sizes);

    // Out of memory names the picture being made, or else the chart being
    // read; the walk's buffers are gone before the message is built.
    std::filesystem::path picture;
    const Chart* reading = &charts.front();
    try {
        {
            RowWalk walk(columns, options);
            try {
                for (Chart& chart : charts) {
                    reading = &chart;
                    detail::ChartTokens& tokens = *detail::ChartAccess::tokens(chart);
                    if (options.readNames) {
                        tokens.parser.restore(tokens.documentStart);
                        walk.readSections(tokens.parser, tokens.rowsStartPosition);
                    }
                    // Every export walks the same rows, however the one before it ended.
                    tokens.parser.restore(tokens.rowsStart);
                    walk.walk(tokens.parser);
                }
                walk.finish();
            } catch (const std::bad_alloc&) {
                picture = walk.pictureInProgress();
                throw;
            }
        }
        for (ColumnPack& column : columns) {
            writeIndexFiles(column, request, options.conversion.sizes, charts.front().version);
            noteOtherPictures(column.folders, column.names, request.prune, column.report.notes);
            report.columns.push_back(std::move(column.report));
        }
    } catch (const std::bad_alloc&) {
        columns = std::vector<ColumnPack>();
        if (picture.empty()) {
            throw fileReadMemoryError(reading->file);
        }
        throw fileCreateMemoryError(picture);
    }
}

// Writes the pack of a request that checkRequest() passed.
PackReport buildPack(std::span<Chart> charts, const PackRequest& request)
{
    WalkOptions options = walkOptions(request);
    const std::span<const ColumnRequest> wanted(request.columns);
    const std::size_t perWalk =
        std::max<std::size_t>(1, foldersPerWalk(options.workers) / options.conversion.sizes.size());

    // A later walk tells its columns' counts beside those the walks before it ended with.
    std::vector<std::size_t> pictures(wanted.size());
    std::size_t first = 0;
    PackProgressCallback progress;
    if (request.progress && wanted.size() > perWalk) {
        progress = [&](const PackProgress& walked) {
            std::copy(walked.pictures.begin(), walked.pictures.end(),
                      pictures.begin() + static_cast<std::ptrdiff_t>(first));
            PackProgress whole = walked;
            whole.pictures = pictures;
            request.progress(whole);
        };
        options.progress = &progress;
    }
    PackReport report;
    report.chartVersion = charts.front().version;
    do {
        const std::size_t count = std::min(perWalk, wanted.size() - first);
        walkColumns(charts, request, options, wanted.subspan(first, count), report);
        for (std::size_t c = first; c < first + count; ++c) {
            pictures[c] = report.columns[c].written + report.columns[c].writtenTwice;
        }
        first += count;
    } while (first < wanted.size());
    return report;
}
}  // namespace

PackReport writePack(std::span<Chart> charts, const PackRequest& request)
{
    checkRequest(charts, request);
    return buildPack(charts, request);
}

}  // namespace pictorel
