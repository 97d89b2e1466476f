/*
 * Collects each picture of a chart walk into per-column packs and writes it to the column's
 * folders. Depending on the options, the picture is either converted on a worker queue or written
 * as it came through a write-behind writer. The first picture of a name is written at once. A
 * later picture under the same name is held in laterPictures and written over it by finish().
 * Refused files come back through unrecord() or fail(), which gather failures together with their
 * rows. finish() must run after the last take(): it drains the queue or writer, writes the held
 * pictures and sorts the failures by row.
 */
#include "pack/detail/PictureSink.h"

#include <algorithm>
#include <new>
#include <utility>

#include "pack/PackFolders.h"
#include "platform/FileNames.h"

namespace pictorel {

namespace {

// Enough conversions in flight to keep every worker busy, few enough that
// memory stays bounded however long the chart.
std::size_t conversionsInHand(unsigned workers) { return 4 * std::size_t{workers} + 4; }

// The results a conversion holds until it is written weigh up to four bytes
// a pixel of every size; the conversions in hand stay within what one
// picture of the largest decoded size takes, so that many sizes cannot
// multiply the memory by the conversions in flight.
constexpr std::size_t maxConvertedBytesInHand = 4 * static_cast<std::size_t>(maxDecodedPixels);

// The bytes one conversion's results can take: 4 per pixel of a square at each target size. Sizes
// 64 and 128 give 16384 + 65536 = 81920.
std::size_t convertedWeight(const ConversionPlan& plan)
{
    std::size_t weight = 0;
    for (const int size : plan.sizes) {
        weight += 4 * static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    }
    return weight;
}

}  // namespace

const std::string* ColumnPack::firstName(const std::string& name) const
{
    const auto found = names.find(fileNameKey(name));
    return found != names.end() ? &found->second : nullptr;
}

PictureSink::PictureSink(std::vector<ColumnPack>& columns, const WalkOptions& options,
                         RowName rowName)
    : m_columns(columns),
      m_options(options),
      m_rowName(std::move(rowName)),
      m_listing(options.listRows)
{
    // When converting, every picture goes through the queue, and finished jobs come back to
    // finishConversion. Otherwise the bytes go straight to the writer, which reports each refused
    // file back through unrecord.
    if (m_options.convert) {
        m_delivery = [this](ConversionJob& job) { finishConversion(job); };
        m_conversions = std::make_unique<WorkQueue>(
            m_options.workers,
            WorkQueue::Limits{conversionsInHand(m_options.workers), maxConvertedBytesInHand});
        // Each job's weight adds this fixed estimate to its source byte count, since the sizes of
        // the results are not known before decoding.
        m_convertedWeight = convertedWeight(m_options.conversion);
    } else {
        m_writer = std::make_unique<WriteBehind>(
            m_options.writeBehind,
            [this](std::size_t c, const std::string& name, const std::string& reason) {
                unrecord(m_columns[c], name, reason);
            });
    }
}

void PictureSink::take(std::size_t c, PackEntry entry, std::size_t row, ByteStream& bytes)
{
    ColumnPack& column = m_columns[c];
    if (!m_conversions) {
        // Only sizes give a column more than one folder, and sizes convert.
        if (const std::string* first = column.firstName(entry.fileName)) {
            // A repeated name replaces any picture held earlier for it, so only the latest is
            // written at the end, under the spelling first recorded for its key.
            column.laterPictures[*first] = {
                std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size())};
            record(column, std::move(entry), row);
            return;
        }
        // Copied before the writer takes the bytes.
        if (keepsPicture(column, entry)) {
            keepPicture(column, 0, entry.fileName,
                        std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size()));
        }
        std::string name = entry.fileName;
        // Recorded first: a refusal may be told before write() returns.
        record(column, std::move(entry), row);
        m_writer->write(*column.folders.front(), std::move(name), bytes, c);
        return;
    }
    // The job owns a copy of the source bytes, and its weight (source size plus the results'
    // estimate) counts against the queue's byte limit.
    auto job = std::make_unique<ConversionJob>(m_options.conversion, m_delivery);
    job->column = c;
    job->row = row;
    job->entry = std::move(entry);
    job->bytes.assign(bytes.data(), bytes.data() + bytes.size());
    const std::size_t weight = job->bytes.size() + m_convertedWeight;
    m_conversions->submit(std::move(job), weight);
}

void PictureSink::finishConversion(ConversionJob& job)
{
    ColumnPack& column = m_columns[job.column];
    // A failed last result makes the whole picture a failure, and the entry is then never
    // recorded.
    const ConvertedPicture& last = job.results.back();
    if (!last.ok()) {
        fail(column, job.entry.fileName, failureText(last.failure), job.row, m_rowName(job.row));
        return;
    }
    // A name already recorded holds one result per folder for finish(), replacing any set held
    // earlier.
    if (const std::string* first = column.firstName(job.entry.fileName)) {
        std::vector<std::vector<std::uint8_t>>& later = column.laterPictures[*first];
        later.clear();
        for (std::size_t i = 0; i < column.folders.size(); ++i) {
            later.push_back(std::move(job.results[i].bytes));
        }
    } else {
        const bool keep = keepsPicture(column, job.entry);
        for (std::size_t i = 0; i < column.folders.size(); ++i) {
            std::vector<std::uint8_t>& bytes = job.results[i].bytes;
            // A name refused by a folder ends this picture as failed before it is recorded.
            try {
                writeChangedFile(*column.folders[i], job.entry.fileName, bytes.data(),
                                 bytes.size());
            } catch (const NameTakenError& error) {
                fail(column, job.entry.fileName, error.what(), job.row, m_rowName(job.row));
                return;
            }
            if (keep) {
                keepPicture(column, i, job.entry.fileName, std::move(bytes));
            }
        }
    }
    record(column, std::move(job.entry), job.row);
}

// Whether an index file to come carries this picture, about to be recorded.
bool PictureSink::keepsPicture(const ColumnPack& column, const PackEntry& entry) const
{
    // Without index formats nothing is kept. column.entries.empty() tells carriesPicture whether
    // this is the column's first entry.
    return !m_options.formats.empty() &&
           carriesPicture(m_options.formats, entry, column.entries.empty());
}

void PictureSink::keepPicture(ColumnPack& column, std::size_t folder, const std::string& fileName,
                              std::vector<std::uint8_t> bytes)
{
    // Sized lazily to one map per folder, so any folder index is valid whichever folder keeps a
    // picture first.
    column.pictures.resize(column.folders.size());
    column.pictures[folder][fileName] = std::move(bytes);
}

void PictureSink::record(ColumnPack& column, PackEntry entry, std::size_t row)
{
    // names maps each key to the first spelling recorded; a repeat bumps writtenTwice but leaves
    // that spelling. entries and rowOf always grow together.
    if (!column.names.try_emplace(fileNameKey(entry.fileName), entry.fileName).second) {
        ++column.report.writtenTwice;
    }
    column.entries.push_back(std::move(entry));
    column.rowOf.push_back(row);
}

void PictureSink::unrecord(ColumnPack& column, const std::string& fileName,
                           const std::string& reason)
{
    // Only the first picture of a name is written behind the walk; later
    // ones wait for the end, under that name.
    const std::string key = fileNameKey(fileName);
    const auto first =
        std::find_if(column.entries.begin(), column.entries.end(),
                     [&](const PackEntry& e) { return fileNameKey(e.fileName) == key; });
    if (first == column.entries.end()) {
        // A refusal for a name never recorded still counts as a failure, charged to the latest
        // row.
        fail(column, fileName, reason, column.rowOf.empty() ? 0 : column.rowOf.back());
        return;
    }
    const auto at = first - column.entries.begin();
    // The row and its name are read before erasing, since rowOf shifts afterwards.
    const std::size_t row = column.rowOf[static_cast<std::size_t>(at)];
    const std::string* rowName = m_rowName(row);
    for (PackPictures& pictures : column.pictures) {
        pictures.erase(fileName);
    }
    column.entries.erase(first);
    column.rowOf.erase(column.rowOf.begin() + at);
    // If another entry still shares the key, the removed one was counted as a repeat: the count
    // drops and the key stays taken. Otherwise the key is freed.
    if (column.report.writtenTwice > 0 &&
        std::any_of(column.entries.begin(), column.entries.end(),
                    [&](const PackEntry& e) { return fileNameKey(e.fileName) == key; })) {
        --column.report.writtenTwice;
    } else {
        column.names.erase(key);
    }
    fail(column, fileName, reason, row, rowName);
}

std::size_t PictureSink::lastRow(const ColumnPack& column, const std::string& fileName) const
{
    // Exact name match from the end, giving the most recent row of that name; with no match, the
    // latest row, or 0 in an empty column.
    for (std::size_t i = column.entries.size(); i-- > 0;) {
        if (column.entries[i].fileName == fileName) {
            return column.rowOf[i];
        }
    }
    return column.rowOf.empty() ? 0 : column.rowOf.back();
}

void PictureSink::fail(ColumnPack& column, std::string fileName, std::string reason,
                       std::size_t row, const std::string* rowName)
{
    // failedRows stays parallel to report.failed, so finish() can reorder both together.
    column.report.failed.push_back({std::move(fileName), std::move(reason), {}});
    column.failedRows.push_back(row);
    const std::string& file = column.report.failed.back().fileName;
    // The listing shows the name without its last four characters, the length of ".png": "cat.png"
    // is listed as "cat".
    m_listing.add(column.report, RowListing::List::LastFailed,
                  std::string_view(file).substr(0, file.size() - std::string_view(".png").size()),
                  rowName);
}

// Names the picture when memory ran out.
void PictureSink::settle()
{
    try {
        if (m_conversions) {
            m_conversions->finish();
        } else {
            m_writer->finish();
        }
    } catch (const std::bad_alloc&) {
        // Only the writer can name the file; after a conversion queue runs out of memory,
        // m_failedPicture is left as it was.
        if (m_writer) {
            m_failedPicture = m_writer->failedPath();
        }
        throw;
    }
}

void PictureSink::finish()
{
    // Draining first delivers every outstanding conversion or write, so laterPictures is complete
    // and the first files exist before they are overwritten.
    settle();
    for (ColumnPack& column : m_columns) {
        column.pictures.resize(column.folders.size());
        for (auto& [name, pictures] : column.laterPictures) {
            for (std::size_t i = 0; i < pictures.size(); ++i) {
                try {
                    writeChangedFile(*column.folders[i], name, pictures[i].data(),
                                     pictures[i].size());
                } catch (const NameTakenError& error) {
                    const std::size_t row = lastRow(column, name);
                    fail(column, name, error.what(), row, m_rowName(row));
                    // A refused folder skips this name's remaining folders, and the failure is
                    // charged to the name's last row.
                    break;
                }
                // The file holds the later picture, and so do the index files.
                if (const auto kept = column.pictures[i].find(name);
                    kept != column.pictures[i].end()) {
                    kept->second = std::move(pictures[i]);
                }
            }
        }
        column.laterPictures.clear();
        // Failures can arrive out of row order, as conversions finish in any order and held
        // pictures fail only here. A stable sort of indexes keeps same-row failures in arrival
        // order: rows {5, 2, 2} give the order {1, 2, 0}.
        if (!std::is_sorted(column.failedRows.begin(), column.failedRows.end())) {
            std::vector<std::size_t> order(column.failedRows.size());
            for (std::size_t i = 0; i < order.size(); ++i) {
                order[i] = i;
            }
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return column.failedRows[a] < column.failedRows[b];
            });
            std::vector<FailedPicture> failed;
            failed.reserve(order.size());
            for (const std::size_t i : order) {
                failed.push_back(std::move(column.report.failed[i]));
            }
            column.report.failed = std::move(failed);
            std::sort(column.failedRows.begin(), column.failedRows.end());
        }
    }
}

}  // namespace pictorel
