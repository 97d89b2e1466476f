#include "pack/RowWalk.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>

#include "pack/PackFolders.h"
#include "platform/Errors.h"
#include "platform/FileNames.h"
#include "text/CharacterReferences.h"
#include "text/Encoding.h"
#include "text/ItemSplitter.h"

namespace pictorel {

namespace {

bool isSkinToneModifier(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }

// Whether the items from `from` on are all code points, so that only the
// mode refused the anchor.
bool allHex(const std::vector<std::u16string>& items, std::size_t from)
{
    for (std::size_t i = from; i < items.size(); ++i) {
        std::uint32_t codePoint = 0;
        if (!parseHexCodePoint(items[i], codePoint)) {
            return false;
        }
    }
    return true;
}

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

// Enough conversions in flight to keep every worker busy, few enough that
// memory stays bounded however long the chart.
std::size_t conversionsInHand(unsigned workers) { return 4 * std::size_t{workers} + 4; }

}  // namespace

RowWalk::RowWalk(std::vector<ColumnPack>& columns, const WalkOptions& options)
    : m_columns(columns), m_options(options), m_listing(options.listRows)
{
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        m_columnsByCell.emplace_back(m_columns[c].index, c);
    }
    std::sort(m_columnsByCell.begin(), m_columnsByCell.end());
    if (m_options.convert) {
        m_delivery = [this](ConversionJob& job) { finishConversion(job); };
        m_conversions = std::make_unique<WorkQueue>(
            m_options.workers, WorkQueue::Limits{conversionsInHand(m_options.workers)});
    } else {
        m_writer = std::make_unique<WriteBehind>(m_options.writeBehind);
    }
}

void RowWalk::readSections(HtmlTokenizer& parser, std::size_t end)
{
    m_parser = &parser;
    m_group.clear();
    m_subgroup.clear();
    while (parser.goToNextTag() && parser.position() < end) {
        if (parser.currentTag() == u"th") {
            sectionStep();
        }
    }
}

void RowWalk::walk(HtmlTokenizer& parser)
{
    try {
        walkRows(parser);
    } catch (...) {
        settleWrites();
        throw;
    }
}

void RowWalk::finish()
{
    settleWrites();
    for (ColumnPack& column : m_columns) {
        column.pictures.resize(column.folders.size());
        for (auto& [name, pictures] : column.laterPictures) {
            for (std::size_t i = 0; i < pictures.size(); ++i) {
                writeChangedFile(*column.folders[i], name, pictures[i].data(), pictures[i].size());
                // The file holds the later picture, and so do the index files.
                if (const auto kept = column.pictures[i].find(name);
                    kept != column.pictures[i].end()) {
                    kept->second = std::move(pictures[i]);
                }
            }
        }
        column.laterPictures.clear();
        for (std::size_t i = 0; i < column.entries.size(); ++i) {
            PackEntry& entry = column.entries[i];
            const RowInfo& row = m_rows[column.rowOf[i]];
            entry.shortName = row.shortName;
            entry.shortcode = row.shortcode;
        }
        column.report.written = column.names.size();
        if (m_listing.on()) {
            column.report.sharedNames = sharedNames(column.entries);
        }
    }
}

void RowWalk::walkRows(HtmlTokenizer& parser)
{
    m_parser = &parser;
    m_progress.position = 0;
    m_columnCounter = 0;
    m_valid = false;
    m_modeExcluded = false;
    m_skinExcluded = false;
    m_inRow = false;
    while (parser.goToNextTag()) {
        const std::u16string& tag = parser.currentTag();
        if (tag == u"tr") {
            tellProgress(false);
            endRow();
            m_inRow = true;
            m_columnCounter = -4;
            m_valid = false;
            m_modeExcluded = false;
        } else if (tag == u"td") {
            ++m_columnCounter;
            if (m_options.readNames && parser.getAttribute(u"class") == u"name") {
                m_rowShortName = cleanShortName(innerText());
            }
        } else if (tag == u"a") {
            anchorStep();
        } else if (tag == u"img") {
            imageStep();
        } else if (tag == u"th") {
            if (m_options.readNames) {
                sectionStep();
            }
        } else if (tag == u"/table") {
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
    m_progress.position = chartDone ? PackProgress::chartEnd : m_parser->position();
    m_progress.pictures.resize(m_columns.size());
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        m_progress.pictures[c] = m_columns[c].entries.size();
    }
    (*m_options.progress)(m_progress);
}

// Waits until the pictures handed over are written; throws the first
// failure, naming the picture when memory ran out.
void RowWalk::settleWrites()
{
    try {
        if (m_conversions) {
            m_conversions->finish();
        } else {
            m_writer->finish();
        }
    } catch (const std::bad_alloc&) {
        if (m_writer) {
            m_failedPicture = m_writer->failedPath();
        }
        throw;
    }
}

std::filesystem::path RowWalk::pictureInProgress() const
{
    if (!m_failedPicture.empty() || !m_pictureColumn) {
        return m_failedPicture;
    }
    return m_columns[*m_pictureColumn].folders.front()->pathOf(utf16ToUtf8(m_anchorName) + ".png");
}

// The current tag's inner text; the tokenizer stays where it was.
std::u16string RowWalk::innerText()
{
    const HtmlTokenizer::Bookmark here = m_parser->mark();
    std::u16string text = m_parser->getInnerText();
    m_parser->restore(here);
    return text;
}

void RowWalk::sectionStep()
{
    const std::u16string kind = m_parser->getAttribute(u"class");
    if (kind == u"bighead") {
        m_group = cleanShortName(innerText());
        m_subgroup.clear();
    } else if (kind == u"mediumhead") {
        m_subgroup = cleanShortName(innerText());
    }
}

void RowWalk::anchorStep()
{
    // A link without a name (one to the top, say) leaves the row's emoji as
    // it was, rather than naming the next picture ".png".
    std::u16string name;
    if (!m_parser->tryGetAttribute(u"name", name)) {
        return;
    }
    m_anchorName = std::move(name);
    std::u16string spaced = m_anchorName;
    for (char16_t& c : spaced) {
        if (c == u'_') {
            c = u' ';
        }
    }
    const std::vector<std::u16string> items = splitItems(spaced, true);
    m_emojiText.clear();
    m_codePoints.clear();
    m_skinExcluded = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::u16string& item = items[i];
        std::uint32_t codePoint = 0;
        if ((item.size() > 4 && !m_options.ucs4) || !parseHexCodePoint(item, codePoint)) {
            m_valid = false;
            m_modeExcluded = allHex(items, i);
            return;
        }
        appendCodePoint(m_emojiText, codePoint);
        m_codePoints.push_back(codePoint);
        if (m_options.skinTones == SkinTones::None && isSkinToneModifier(codePoint)) {
            m_skinExcluded = true;
        }
        m_valid = true;
        m_modeExcluded = false;
    }
}

void RowWalk::imageStep()
{
    if (m_columnCounter < 0) {
        return;
    }
    const auto cell = static_cast<std::size_t>(m_columnCounter);
    auto wanted = std::lower_bound(m_columnsByCell.begin(), m_columnsByCell.end(),
                                   std::pair<std::size_t, std::size_t>(cell, 0));
    for (; wanted != m_columnsByCell.end() && wanted->first == cell; ++wanted) {
        const std::size_t c = wanted->second;
        ColumnPack& column = m_columns[c];
        column.pictureInRow = true;
        if (!m_valid) {
            if (m_modeExcluded) {
                ++column.report.leftOutByMode;
                m_listing.add(column.report, RowListing::List::ByMode, anchorText());
            }
        } else if (m_skinExcluded) {
            ++column.report.leftOutBySkinTone;
            m_listing.add(column.report, RowListing::List::BySkinTone, anchorText());
        } else {
            pictureStep(c);
        }
    }
}

void RowWalk::pictureStep(std::size_t c)
{
    ColumnPack& column = m_columns[c];
    std::string fileName;
    const bool decodable = appendFileNameUtf8(fileName, m_anchorName);
    if (!decodable) {
        fileName.clear();
        appendUtf8(fileName, m_anchorName);
    }
    fileName += ".png";
    std::string text;
    appendUtf8(text, m_emojiText);
    // One bad row costs that row only: it is named in the report and the
    // rest of the pack is written.
    // Named as the picture in progress, should its bytes not fit in memory.
    m_pictureColumn = c;
    try {
        readPictureBytes(*m_parser, m_buffers);
    } catch (const PictorelError& error) {
        m_pictureColumn.reset();
        failPicture(column, fileName, error.what());
        return;
    }
    m_pictureColumn.reset();
    if (const int error = unwritableName(fileName, decodable)) {
        failPicture(column, fileName,
                    fileCreateError(column.folders.front()->pathOf(fileName), error).what());
        return;
    }
    if (m_options.plainLines && breaksLine(fileName, text)) {
        failPicture(column, fileName,
                    "Name oder Text enth\u00E4lt Anf\u00FChrungszeichen oder Zeilenumbruch "
                    "und passt nicht in emoticons.txt.");
        return;
    }
    m_pictureColumn = c;

    PackEntry entry;
    entry.fileName = std::move(fileName);
    entry.text = std::move(text);
    entry.codePoints.assign(m_codePoints.begin(), m_codePoints.end());
    entry.group = m_group;
    entry.subgroup = m_subgroup;
    const std::size_t row = currentRow(entry.fileName);

    if (!m_conversions) {
        // Only sizes give a column more than one folder, and sizes convert.
        if (const std::string* first = column.firstName(entry.fileName)) {
            column.laterPictures[*first] = {std::vector<std::uint8_t>(
                m_buffers.picture.data(), m_buffers.picture.data() + m_buffers.picture.size())};
        } else {
            m_writer->write(*column.folders.front(), entry.fileName, m_buffers.picture);
            if (keepsPicture(column, entry)) {
                keepPicture(
                    column, 0, entry.fileName,
                    std::vector<std::uint8_t>(m_buffers.picture.data(),
                                              m_buffers.picture.data() + m_buffers.picture.size()));
            }
        }
        record(column, std::move(entry), row);
        m_pictureColumn.reset();
        return;
    }
    auto job = std::make_unique<ConversionJob>(m_options.conversion, m_delivery);
    job->column = c;
    job->row = row;
    job->entry = std::move(entry);
    job->bytes.assign(m_buffers.picture.data(),
                      m_buffers.picture.data() + m_buffers.picture.size());
    m_conversions->submit(std::move(job));
    m_pictureColumn.reset();
}

void RowWalk::finishConversion(ConversionJob& job)
{
    ColumnPack& column = m_columns[job.column];
    const ConvertedPicture& last = job.results.back();
    if (!last.ok()) {
        // The row may still be open, its name to come.
        const bool open = m_rowNumbered && job.row + 1 == m_rows.size();
        failPicture(column, job.entry.fileName, failureText(last.failure),
                    open ? nullptr : &m_rows[job.row].shortName);
        return;
    }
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
            writeChangedFile(*column.folders[i], job.entry.fileName, bytes.data(), bytes.size());
            if (keep) {
                keepPicture(column, i, job.entry.fileName, std::move(bytes));
            }
        }
    }
    record(column, std::move(job.entry), job.row);
}

// Whether an index file to come carries this picture, about to be recorded.
bool RowWalk::keepsPicture(const ColumnPack& column, const PackEntry& entry) const
{
    return !m_options.formats.empty() &&
           carriesPicture(m_options.formats, entry, column.entries.empty());
}

void RowWalk::keepPicture(ColumnPack& column, std::size_t folder, const std::string& fileName,
                          std::vector<std::uint8_t> bytes)
{
    column.pictures.resize(column.folders.size());
    column.pictures[folder][fileName] = std::move(bytes);
}

const std::string* ColumnPack::firstName(const std::string& name) const
{
    const auto found = names.find(fileNameKey(name));
    return found != names.end() ? &found->second : nullptr;
}

void RowWalk::record(ColumnPack& column, PackEntry entry, std::size_t row)
{
    if (!column.names.try_emplace(fileNameKey(entry.fileName), entry.fileName).second) {
        ++column.report.writtenTwice;
    }
    column.entries.push_back(std::move(entry));
    column.rowOf.push_back(row);
}

// Leaves the picture out of the pack and names it in the report; the row is
// the open one unless its name is given.
void RowWalk::failPicture(ColumnPack& column, std::string fileName, std::string reason,
                          const std::string* rowName)
{
    column.report.failed.push_back({std::move(fileName), std::move(reason), {}});
    const std::string& file = column.report.failed.back().fileName;
    m_listing.add(column.report, RowListing::List::LastFailed,
                  std::string_view(file).substr(0, file.size() - std::string_view(".png").size()),
                  rowName);
}

std::string RowWalk::anchorText() const
{
    return m_listing.on() ? utf16ToUtf8(m_anchorName) : std::string();
}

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
    if (m_inRow && m_valid && !m_skinExcluded) {
        for (ColumnPack& column : m_columns) {
            if (!column.pictureInRow) {
                ++column.report.withoutPicture;
                m_listing.add(column.report, RowListing::List::WithoutPicture, anchorText(),
                              &m_rowShortName);
            }
        }
    }
    m_listing.endRow(m_rowShortName);
    for (ColumnPack& column : m_columns) {
        column.pictureInRow = false;
    }
    if (m_rowNumbered) {
        RowInfo& row = m_rows.back();
        row.shortName = m_rowShortName;
        claimShortcode(row);
    }
    m_rowNumbered = false;
    m_rowShortName.clear();
    m_inRow = false;
}

// A row repeating an earlier row's picture name and short name keeps
// that row's shortcode rather than claiming a second one.
void RowWalk::claimShortcode(RowInfo& row)
{
    if (row.shortName.empty()) {
        return;
    }
    const auto earlier = m_codeByAnchor.find(row.anchor);
    if (earlier != m_codeByAnchor.end() && earlier->second.first == row.shortName) {
        row.shortcode = earlier->second.second;
        return;
    }
    row.shortcode = m_shortcodes.claim(row.shortName, row.anchor);
    m_codeByAnchor[row.anchor] = {row.shortName, row.shortcode};
}

}  // namespace pictorel
