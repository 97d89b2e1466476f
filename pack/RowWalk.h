// The walk over a chart's emoji rows that hands each chosen picture to its
// column's pack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "markup/HtmlTokenizer.h"
#include "pack/ConversionJob.h"
#include "pack/PackEngine.h"
#include "pack/RowCells.h"
#include "pack/RowListing.h"
#include "pack/Shortcodes.h"
#include "pack/WriteBehind.h"
#include "platform/OutputFile.h"

namespace pictorel {

struct WalkOptions {
    bool ucs4 = false;
    SkinTones skinTones = SkinTones::All;
    // Read the short name cells and the section rows.
    bool readNames = false;
    // Convert pictures (on worker threads) rather than keep their bytes.
    bool convert = false;
    ConversionPlan conversion;
    unsigned workers = 1;
    // Write the pictures on a thread of their own (when not converting).
    bool writeBehind = false;
    const PackProgressCallback* progress = nullptr;
    // emoticons.txt is written: its unescaped lines take no quote or line break.
    bool plainLines = true;
    // Name the rows behind the report's counts (implies readNames).
    bool listRows = false;
    // The index files to come: the pictures they carry are kept
    // (carriesPicture()) in their column's `pictures`.
    PackFormatSet formats;
};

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

    // The name an earlier picture of this column gave the file `name` is, or nullptr.
    const std::string* firstName(const std::string& name) const;
};

// Walks the emoji rows of one chart after another, handing each picture of
// a chosen column to that column's pack. The row logic is the window's
// export's: a "tr" starts a row, each "td" is the next cell, the last "a"
// with a name decides the emoji, and a picture counts when it stands in the chosen cell
// of a row whose anchor was accepted. Every picture written keeps its entry,
// also when an earlier row wrote the same name; the file holds the later
// picture.
class RowWalk {
public:
    RowWalk(std::vector<ColumnPack>& columns, const WalkOptions& options);

    // The section rows above the header row, from the parser's position to
    // the document position `end`.
    void readSections(HtmlTokenizer& parser, std::size_t end);

    // From the parser's position to the first "/table" or the end. A picture
    // that failed to be written ends the walk before anything that failed
    // after it.
    void walk(HtmlTokenizer& parser);

    // Waits for the pictures still in hand, then gives every entry its row's
    // names and counts each column's pictures.
    void finish();

    // The full path of the picture being made or written when the walk
    // failed (as messages show it); empty when the failure was no picture's.
    std::filesystem::path pictureInProgress() const;

private:
    // What a row says about every picture it holds.
    struct RowInfo {
        std::string anchor;
        std::string shortName;
        std::string shortcode;
    };

    void walkRows(HtmlTokenizer& parser);
    void settleWrites();
    std::u16string innerText();
    void sectionStep();
    void anchorStep();
    void imageStep();
    void pictureStep(std::size_t c);
    void finishConversion(ConversionJob& job);
    bool keepsPicture(const ColumnPack& column, const PackEntry& entry) const;
    void keepPicture(ColumnPack& column, std::size_t folder, const std::string& fileName,
                     std::vector<std::uint8_t> bytes);
    void record(ColumnPack& column, PackEntry entry, std::size_t row);
    void failPicture(ColumnPack& column, std::string fileName, std::string reason,
                     const std::string* rowName = nullptr);
    std::string anchorText() const;
    std::size_t currentRow(const std::string& fileName);
    void endRow();
    void tellProgress(bool chartDone);
    void claimShortcode(RowInfo& row);

    std::vector<ColumnPack>& m_columns;
    const WalkOptions& m_options;
    // (cell index, position in m_columns) for every column, sorted, so that
    // a picture finds the columns that want it without looking at the others.
    std::vector<std::pair<std::size_t, std::size_t>> m_columnsByCell;
    HtmlTokenizer* m_parser = nullptr;
    PackProgress m_progress;

    // Wide enough that no number of cells can overflow it.
    std::int64_t m_columnCounter = 0;
    bool m_valid = false;
    bool m_modeExcluded = false;
    bool m_skinExcluded = false;
    bool m_inRow = false;
    bool m_rowNumbered = false;
    std::u16string m_anchorName;
    // The column whose picture is being made, or none.
    std::optional<std::size_t> m_pictureColumn;
    // The picture whose writing failed.
    std::filesystem::path m_failedPicture;
    std::u16string m_emojiText;
    std::vector<std::uint32_t> m_codePoints;
    std::string m_rowShortName;
    std::string m_group;
    std::string m_subgroup;

    PictureBuffers m_buffers;
    std::vector<RowInfo> m_rows;
    ShortcodeRegistry m_shortcodes;
    RowListing m_listing;
    std::map<std::string, std::pair<std::string, std::string>> m_codeByAnchor;
    ConversionJob::Delivery m_delivery;
    std::unique_ptr<WorkQueue> m_conversions;
    std::unique_ptr<WriteBehind> m_writer;
};

}  // namespace pictorel
