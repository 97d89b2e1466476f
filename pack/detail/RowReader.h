// Reading a chart's emoji rows tag by tag: which cell the tokenizer stands
// in, the emoji the row's anchor names, and the row's name and section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "markup/HtmlTokenizer.h"
#include "pack/detail/WalkOptions.h"

namespace pictorel {

// The row logic is the window's export's: a "tr" starts a row, each "td" is
// the next cell, the last "a" with a name decides the emoji, and a picture
// counts when it stands in the chosen cell of a row whose anchor was accepted.
class RowReader {
public:
    // What the tag just read means to the walk.
    enum class Step {
        Other,
        // A "tr": the row before it ends; startRow() once it is closed.
        RowStart,
        // An "img" in a vendor cell: cell() tells which.
        Picture,
        // The "/table" that ends the rows.
        TableEnd,
    };

    explicit RowReader(const WalkOptions& options) : m_options(options) {}

    // Starts the rows of a chart at the parser's position.
    void startChart(HtmlTokenizer& parser);
    // The section rows above the header row, from the parser's position to
    // the document position `end`.
    void readSections(HtmlTokenizer& parser, std::size_t end);
    // Reads the tag the parser stands on.
    Step read();

    void startRow();
    // Clears what the row said; the anchor stays until the next one.
    void endRow();

    HtmlTokenizer& parser() const { return *m_parser; }
    bool inRow() const { return m_inRow; }
    // The vendor column index of the cell an "img" stands in.
    std::size_t cell() const { return static_cast<std::size_t>(m_columnCounter); }
    // The anchor was accepted: every item a code point the mode takes.
    bool valid() const { return m_valid; }
    // Only the mode refused the anchor (it names code points).
    bool modeExcluded() const { return m_modeExcluded; }
    bool skinExcluded() const { return m_skinExcluded; }
    const std::u16string& anchorName() const { return m_anchorName; }
    const std::u16string& emojiText() const { return m_emojiText; }
    const std::vector<std::uint32_t>& codePoints() const { return m_codePoints; }
    const std::string& shortName() const { return m_shortName; }
    const std::string& group() const { return m_group; }
    const std::string& subgroup() const { return m_subgroup; }

private:
    std::u16string innerText();
    void sectionStep();
    void anchorStep();

    const WalkOptions& m_options;
    HtmlTokenizer* m_parser = nullptr;
    // The cell's vendor column: a row opens with three cells (number, code
    // points, the browser's own rendering) before the vendors' pictures, so
    // starting at -4 makes the first vendor cell 0. Wide enough that no
    // number of cells can overflow it.
    std::int64_t m_columnCounter = 0;
    bool m_valid = false;
    bool m_modeExcluded = false;
    bool m_skinExcluded = false;
    bool m_inRow = false;
    std::u16string m_anchorName;
    std::u16string m_emojiText;
    std::vector<std::uint32_t> m_codePoints;
    std::string m_shortName;
    std::string m_group;
    std::string m_subgroup;
};

}  // namespace pictorel
