// Where the walk's pictures go: converted on worker threads or written behind
// the walk, a name written twice kept for the end, failures named per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pack/PackEntry.h"
#include "pack/PackFormats.h"
#include "pack/PackReport.h"
#include "pack/detail/ConversionJob.h"
#include "pack/detail/RowListing.h"
#include "pack/detail/WalkOptions.h"
#include "pack/detail/WorkQueue.h"
#include "pack/detail/WriteBehind.h"
#include "platform/OutputFile.h"
#include "text/ByteStream.h"

namespace pictorel {

// One column of the walk: its folders (one per size) and its entries so far.
struct ColumnPack {
    std::size_t index = 0;
    std::vector<std::unique_ptr<OutputFolder>> folders;
    // One per picture written, in order, repeated names included.
    std::vector<PackEntry> entries;
    std::vector<std::size_t> rowOf;
    // The names written, by fileNameKey: where the file system ignores case,
    // "1F600.png" after "1f600.png" is that file again, and keeps its first name.
    std::unordered_map<std::string, std::string> names;
    // Names an earlier row of this export already wrote: the latest picture
    // per folder, written once when the walk ends rather than once per row.
    std::map<std::string, std::vector<std::vector<std::uint8_t>>> laterPictures;
    // Per folder, the pictures the index files carry, as written.
    std::vector<PackPictures> pictures;
    bool pictureInRow = false;
    ColumnReport report;
    // The walk's row of each of report.failed: a file refused behind the
    // walk is told after later rows' failures, and goes back to its place.
    std::vector<std::size_t> failedRows;

    // The name an earlier picture of this column gave the file `name` is, or nullptr.
    const std::string* firstName(const std::string& name) const;
};

// Takes the pictures of every column in the order the walk finds them and
// puts them into their folders: as they are, on a thread of their own, or
// converted to every size on worker threads. A picture that cannot be
// converted, or whose name a folder or special file has taken
// (NameTakenError), is left out and named in its column's report.
class PictureSink {
public:
    // The short name of a row already closed, or nullptr while `row` is the
    // open one (a conversion may finish before its row's name is read).
    using RowName = std::function<const std::string*(std::size_t row)>;

    PictureSink(std::vector<ColumnPack>& columns, const WalkOptions& options, RowName rowName);
    PictureSink(const PictureSink&) = delete;
    PictureSink& operator=(const PictureSink&) = delete;

    // Hands over the picture of column `c` in `bytes` (which comes back
    // empty); `row` is the walk's number of its row. Throws a failure to write.
    void take(std::size_t c, PackEntry entry, std::size_t row, ByteStream& bytes);

    // Leaves a picture of the walk's row `row` out of the pack and names it
    // in the report; the row is the open one unless its name is given.
    void fail(ColumnPack& column, std::string fileName, std::string reason, std::size_t row,
              const std::string* rowName = nullptr);

    RowListing& listing() { return m_listing; }
    const RowListing& listing() const { return m_listing; }

    // Waits until the pictures handed over are written; throws the first
    // failure.
    void settle();
    // settle(), then writes the pictures kept for names written twice and
    // puts every column's failures in the order of their rows.
    void finish();

    // The full path of the picture whose writing failed (as messages show
    // it); empty while none did.
    const std::filesystem::path& failedPicture() const { return m_failedPicture; }

private:
    void finishConversion(ConversionJob& job);
    bool keepsPicture(const ColumnPack& column, const PackEntry& entry) const;
    void keepPicture(ColumnPack& column, std::size_t folder, const std::string& fileName,
                     std::vector<std::uint8_t> bytes);
    void record(ColumnPack& column, PackEntry entry, std::size_t row);
    // A file written behind the walk was refused: its entry, recorded when
    // it was handed over, goes again.
    void unrecord(ColumnPack& column, const std::string& fileName, const std::string& reason);
    // The row of the last entry named `fileName`.
    std::size_t lastRow(const ColumnPack& column, const std::string& fileName) const;

    std::vector<ColumnPack>& m_columns;
    const WalkOptions& m_options;
    RowName m_rowName;
    RowListing m_listing;
    std::filesystem::path m_failedPicture;
    ConversionJob::Delivery m_delivery;
    std::unique_ptr<WorkQueue> m_conversions;
    // What each conversion's results may weigh beside its picture's bytes.
    std::size_t m_convertedWeight = 0;
    std::unique_ptr<WriteBehind> m_writer;
};

}  // namespace pictorel
