#include "pack/detail/RowWalk.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "pack/Messages.h"
#include "pack/PackFolders.h"
#include "platform/Errors.h"
#include "platform/FileNames.h"
#include "text/Encoding.h"

namespace pictorel {

namespace {

// The error that keeps the file system from taking the name, or 0: the
// pictures are written later, on another thread, where a failure would end
// the whole export rather than this row.
int unwritableName(const std::string& fileName, bool decodable)
{
    if (!decodable) {
        return EILSEQ;
    }
    if (!isPlainFileName(fileName)) {
        return EINVAL;
    }
    return isTooLongFileName(fileName) ? ENAMETOOLONG : 0;
}

// emoticons.txt has one `NAME = "TEXT"` line per picture with no escapes:
// a quote or line break would plant a line of its own.
bool breaksLine(const std::string& fileName, const std::string& text)
{
    constexpr std::string_view lineBreakers = "\"\r\n";
    return fileName.find_first_of(lineBreakers) != std::string::npos ||
           text.find_first_of(lineBreakers) != std::string::npos;
}

}  // namespace

RowWalk::RowWalk(std::vector<ColumnPack>& columns, const WalkOptions& options)
    : m_columns(columns),
      m_options(options),
      m_reader(options),
      m_sink(columns, options, [this](std::size_t row) -> const std::string* {
          // The row may still be open, its name to come.
          const bool open = m_rowNumbered && row + 1 == m_rows.size();
          return open ? nullptr : &m_rows[row].shortName;
      })
{
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        m_columnsByCell.emplace_back(m_columns[c].index, c);
    }
    std::sort(m_columnsByCell.begin(), m_columnsByCell.end());
}

void RowWalk::readSections(HtmlTokenizer& parser, std::size_t end)
{
    m_reader.readSections(parser, end);
}

void RowWalk::walk(HtmlTokenizer& parser)
{
    try {
        walkRows(parser);
    } catch (...) {
        m_sink.settle();
        throw;
    }
}

void RowWalk::finish()
{
    m_sink.finish();
    for (ColumnPack& column : m_columns) {
        for (std::size_t i = 0; i < column.entries.size(); ++i) {
            PackEntry& entry = column.entries[i];
            const RowInfo& row = m_rows[column.rowOf[i]];
            entry.shortName = row.shortName;
            entry.shortcode = row.shortcode;
        }
        column.report.written = column.names.size();
        if (m_sink.listing().on()) {
            column.report.sharedNames = sharedNames(column.entries);
        }
    }
}

void RowWalk::walkRows(HtmlTokenizer& parser)
{
    m_progress.position = 0;
    m_reader.startChart(parser);
    while (parser.goToNextTag()) {
        const RowReader::Step step = m_reader.read();
        if (step == RowReader::Step::RowStart) {
            tellProgress(false);
            endRow();
            m_reader.startRow();
        } else if (step == RowReader::Step::Picture) {
            imageStep();
        } else if (step == RowReader::Step::TableEnd) {
            break;
        }
    }
    endRow();
    tellProgress(true);
    ++m_progress.chart;
}

void RowWalk::tellProgress(bool chartDone)
{
    if (m_options.progress == nullptr) {
        return;
    }
    m_progress.position = chartDone ? PackProgress::chartEnd : m_reader.parser().position();
    m_progress.pictures.resize(m_columns.size());
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        m_progress.pictures[c] = m_columns[c].entries.size();
    }
    (*m_options.progress)(m_progress);
}

std::filesystem::path RowWalk::pictureInProgress() const
{
    if (!m_sink.failedPicture().empty() || !m_pictureColumn) {
        return m_sink.failedPicture();
    }
    return m_columns[*m_pictureColumn].folders.front()->pathOf(utf16ToUtf8(m_reader.anchorName()) +
                                                               ".png");
}

void RowWalk::imageStep()
{
    const std::size_t cell = m_reader.cell();
    auto wanted = std::lower_bound(m_columnsByCell.begin(), m_columnsByCell.end(),
                                   std::pair<std::size_t, std::size_t>(cell, 0));
    RowListing& listing = m_sink.listing();
    for (; wanted != m_columnsByCell.end() && wanted->first == cell; ++wanted) {
        const std::size_t c = wanted->second;
        ColumnPack& column = m_columns[c];
        column.pictureInRow = true;
        if (!m_reader.valid()) {
            if (m_reader.modeExcluded()) {
                ++column.report.leftOutByMode;
                listing.add(column.report, RowListing::List::ByMode, anchorText());
            }
        } else if (m_reader.skinExcluded()) {
            ++column.report.leftOutBySkinTone;
            listing.add(column.report, RowListing::List::BySkinTone, anchorText());
        } else {
            pictureStep(c);
        }
    }
}

void RowWalk::pictureStep(std::size_t c)
{
    ColumnPack& column = m_columns[c];
    std::string fileName;
    const std::u16string& anchorName = m_reader.anchorName();
    const bool decodable = appendFileNameUtf8(fileName, anchorName);
    if (!decodable) {
        fileName.clear();
        appendUtf8(fileName, anchorName);
    }
    fileName += ".png";
    std::string text;
    appendUtf8(text, m_reader.emojiText());
    // One bad row costs that row only: it is named in the report and the
    // rest of the pack is written.
    // Named as the picture in progress, should its bytes not fit in memory.
    m_pictureColumn = c;
    try {
        readPictureBytes(m_reader.parser(), m_buffers);
    } catch (const PictorelError& error) {
        m_pictureColumn.reset();
        m_sink.fail(column, fileName, error.what(), openRow());
        return;
    }
    m_pictureColumn.reset();
    if (const int error = unwritableName(fileName, decodable)) {
        m_sink.fail(column, fileName,
                    fileCreateError(column.folders.front()->pathOf(fileName), error).what(),
                    openRow());
        return;
    }
    if (m_options.plainLines && breaksLine(fileName, text)) {
        m_sink.fail(column, fileName, lineBreakingNameText, openRow());
        return;
    }
    m_pictureColumn = c;

    PackEntry entry;
    entry.fileName = std::move(fileName);
    entry.text = std::move(text);
    entry.codePoints.assign(m_reader.codePoints().begin(), m_reader.codePoints().end());
    entry.group = m_reader.group();
    entry.subgroup = m_reader.subgroup();
    const std::size_t row = currentRow(entry.fileName);
    m_sink.take(c, std::move(entry), row, m_buffers.picture);
    m_pictureColumn.reset();
}

std::string RowWalk::anchorText() const
{
    return m_sink.listing().on() ? utf16ToUtf8(m_reader.anchorName()) : std::string();
}

// The number the open row has, or will have once it has a picture.
std::size_t RowWalk::openRow() const { return m_rowNumbered ? m_rows.size() - 1 : m_rows.size(); }

// The row the current picture belongs to, numbered once it has a picture.
std::size_t RowWalk::currentRow(const std::string& fileName)
{
    if (!m_rowNumbered) {
        m_rowNumbered = true;
        m_rows.push_back({fileName.substr(0, fileName.size() - 4), {}, {}});
    }
    return m_rows.size() - 1;
}

void RowWalk::endRow()
{
    RowListing& listing = m_sink.listing();
    if (m_reader.inRow() && m_reader.valid() && !m_reader.skinExcluded()) {
        for (ColumnPack& column : m_columns) {
            if (!column.pictureInRow) {
                ++column.report.withoutPicture;
                listing.add(column.report, RowListing::List::WithoutPicture, anchorText(),
                            &m_reader.shortName());
            }
        }
    }
    listing.endRow(m_reader.shortName());
    for (ColumnPack& column : m_columns) {
        column.pictureInRow = false;
    }
    // Every emoji row with a name claims its shortcode, whether or not a
    // chosen column has its picture, and whatever the mode or skin tones:
    // a column's shortcodes are the same whichever columns, mode or skin
    // tones go with it.
    const std::string& shortName = m_reader.shortName();
    const bool emojiRow =
        m_rowNumbered || (m_reader.inRow() && (m_reader.valid() || m_reader.modeExcluded()));
    if (emojiRow && !shortName.empty()) {
        if (m_rowNumbered) {
            RowInfo& row = m_rows.back();
            row.shortName = shortName;
            row.shortcode = claimShortcode(row.anchor, row.shortName);
        } else {
            std::string anchor;
            if (!appendFileNameUtf8(anchor, m_reader.anchorName())) {
                anchor.clear();
                appendUtf8(anchor, m_reader.anchorName());
            }
            claimShortcode(anchor, shortName);
        }
    } else if (m_rowNumbered) {
        m_rows.back().shortName = shortName;
    }
    m_rowNumbered = false;
    m_reader.endRow();
}

// A row repeating an earlier row's picture name and short name keeps
// that row's shortcode rather than claiming a second one.
std::string RowWalk::claimShortcode(const std::string& anchor, const std::string& shortName)
{
    const auto earlier = m_codeByAnchor.find(anchor);
    if (earlier != m_codeByAnchor.end() && earlier->second.first == shortName) {
        return earlier->second.second;
    }
    std::string code = m_shortcodes.claim(shortName, anchor);
    m_codeByAnchor[anchor] = {shortName, code};
    return code;
}

}  // namespace pictorel
