// The walk over a chart's emoji rows that hands each chosen picture to its
// column's pack.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "markup/HtmlTokenizer.h"
#include "pack/detail/PictureSink.h"
#include "pack/detail/RowCells.h"
#include "pack/detail/RowReader.h"
#include "pack/detail/Shortcodes.h"
#include "pack/detail/WalkOptions.h"

namespace pictorel {

// Walks the emoji rows of one chart after another (read by a RowReader),
// handing each picture of a chosen column to the PictureSink. Every picture
// written keeps its entry, also when an earlier row wrote the same name; the
// file holds the later picture.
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
    void imageStep();
    void pictureStep(std::size_t c);
    std::string anchorText() const;
    std::size_t currentRow(const std::string& fileName);
    std::size_t openRow() const;
    void endRow();
    void tellProgress(bool chartDone);
    std::string claimShortcode(const std::string& anchor, const std::string& shortName);

    std::vector<ColumnPack>& m_columns;
    const WalkOptions& m_options;
    // (cell index, position in m_columns) for every column, sorted, so that
    // a picture finds the columns that want it without looking at the others.
    std::vector<std::pair<std::size_t, std::size_t>> m_columnsByCell;
    RowReader m_reader;
    PackProgress m_progress;
    bool m_rowNumbered = false;
    // The column whose picture is being made, or none.
    std::optional<std::size_t> m_pictureColumn;

    PictureBuffers m_buffers;
    std::vector<RowInfo> m_rows;
    ShortcodeRegistry m_shortcodes;
    std::map<std::string, std::pair<std::string, std::string>> m_codeByAnchor;
    PictureSink m_sink;
};

}  // namespace pictorel
