#include "pack/PackExport.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "pack/PackEngine.h"
#include "pack/PictureConversion.h"
#include "pack/Shortcodes.h"
#include "pack/Utf8Reader.h"
#include "pack/VendorColumns.h"
#include "pack/WriteBehind.h"
#include "platform/Errors.h"
#include "platform/FileNames.h"
#include "platform/OutputFile.h"
#include "platform/Processors.h"
#include "platform/ProgramPath.h"
#include "platform/TextFile.h"
#include "text/Base64.h"
#include "text/CharacterReferences.h"
#include "text/Encoding.h"
#include "text/ItemSplitter.h"
#include "text/Unicode.h"
#include "text/Utf16Scan.h"

namespace pictorel {

namespace {

// "data:image/png;base64," in front of every picture's Base64 text.
constexpr std::size_t dataUriPrefixLength = 22;

// One or more hexadecimal digits, leading zeros free, at most FFFFFFFF.
bool parseHexCodePoint(std::u16string_view item, std::uint32_t& value)
{
    if (item.empty()) {
        return false;
    }
    std::uint64_t number = 0;
    for (const char16_t c : item) {
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            return false;
        }
        number = number * 16 + static_cast<unsigned>(digit);
        if (number > 0xFFFFFFFFu) {
            return false;
        }
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

// UTF-8 for a file name, refusing a lone surrogate rather than changing the name.
bool appendFileNameUtf8(std::string& out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isSurrogatePairAt(text, i)) {
            ++i;
        } else if (isSurrogate(text[i])) {
            return false;
        }
    }
    appendUtf8(out, text);
    return true;
}

// The "src" value as ANSI byte text without its first 22 bytes, into the
// Base64 buffer. A surrogate pair is one byte, as in utf16ToAnsi. Non-ASCII
// units become '?': like every byte the ANSI conversion gives for them, it
// lies outside the Base64 alphabet, so the decoded bytes are the same.
void loadBase64Text(std::u16string_view src, ByteStream& base64)
{
    std::size_t start = 0;
    std::size_t dropped = 0;
    while (dropped < dataUriPrefixLength && start < src.size()) {
        start += isSurrogatePairAt(src, start) ? 2 : 1;
        ++dropped;
    }
    if (dropped < dataUriPrefixLength) {
        throw streamWriteError();
    }
    const std::u16string_view rest = src.substr(start);
    // Every byte is overwritten, so the old content need not be cleared first.
    base64.setSize(rest.size());
    std::uint8_t* out = base64.data();
    std::size_t n = narrowAscii(rest.data(), rest.size(), out);
    if (n < rest.size()) {
        for (std::size_t i = n; i < rest.size(); ++i) {
            if (rest[i] < 0x80) {
                out[n++] = static_cast<std::uint8_t>(rest[i]);
            } else {
                out[n++] = '?';
                if (isSurrogatePairAt(rest, i)) {
                    ++i;
                }
            }
        }
        base64.setSize(n);
    }
    base64.setPosition(0);
}

// Everything one picture needs in memory, reused from picture to picture so
// that it is allocated once.
struct PictureBuffers {
    std::u16string src;
    ByteStream base64;
    ByteStream picture;
};

// The picture the current "img" holds: its "src" value without the data URI
// prefix, decoded from Base64.
void readPictureBytes(const HtmlTokenizer& parser, PictureBuffers& buffers)
{
    buffers.picture.clear();
    std::string_view bytes;
    if (parser.tryGetAttributeBytes(u"src", bytes)) {
        // The chart's own bytes, one unit each: no widening and narrowing.
        if (bytes.size() < dataUriPrefixLength) {
            throw streamWriteError();
        }
        decodeBase64(reinterpret_cast<const std::uint8_t*>(bytes.data()) + dataUriPrefixLength,
                     bytes.size() - dataUriPrefixLength, buffers.picture);
        return;
    }
    buffers.src.clear();
    parser.tryGetAttribute(u"src", buffers.src);
    loadBase64Text(buffers.src, buffers.base64);
    decodeBase64(buffers.base64, buffers.picture);
}

constexpr std::string_view newRecentMarker = "\u229B";

bool isSkinToneModifier(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }

// A cell's text as UTF-8. A chart without a byte order mark is read as
// Windows-1252, while the real charts are UTF-8: text whose every character
// is such a byte and whose bytes make UTF-8 is taken as that UTF-8.
std::string chartTextUtf8(std::u16string_view text)
{
    const std::string bytes = utf16ToAnsi(text);
    bool sameUnits = bytes.size() == text.size();
    for (std::size_t i = 0; sameUnits && i < bytes.size(); ++i) {
        sameUnits = windows1252ToUnit(static_cast<std::uint8_t>(bytes[i])) == text[i];
    }
    return sameUnits && isValidUtf8(bytes) ? bytes : utf16ToUtf8(text);
}

// A short name or section cell's text without the mark of recently added
// emoji and the blanks around it.
std::string cleanShortName(std::u16string_view cell)
{
    std::string name = chartTextUtf8(cell);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t begin = 0;
    while (true) {
        while (begin < name.size() && blank(name[begin])) {
            ++begin;
        }
        if (name.compare(begin, newRecentMarker.size(), newRecentMarker) != 0) {
            break;
        }
        begin += newRecentMarker.size();
    }
    std::size_t end = name.size();
    while (end > begin && blank(name[end - 1])) {
        --end;
    }
    return name.substr(begin, end - begin);
}

enum class RepeatedNames {
    // A later picture of the same name replaces the earlier one and its entry.
    Replace,
    // Every picture keeps its entry, as the window's export always did.
    KeepEach,
};

struct WalkOptions {
    bool ucs4 = false;
    SkinTones skinTones = SkinTones::All;
    // Read the short name cells and the section rows.
    bool readNames = false;
    RepeatedNames repeatedNames = RepeatedNames::Replace;
    // Convert pictures (on worker threads) rather than keep their bytes.
    bool convert = false;
    // One per size folder; 0 keeps the picture's size.
    std::vector<int> sizes{0};
    bool png = false;
    unsigned workers = 1;
    // Write the pictures on a thread of their own (when not converting).
    bool writeBehind = false;
};

// One column of the walk: its folders (one per size) and its entries so far.
struct ColumnPack {
    std::int64_t index = 0;
    std::vector<std::unique_ptr<OutputFolder>> folders;
    std::vector<PackEntry> entries;
    std::vector<std::size_t> rowOf;
    std::vector<bool> replaced;
    std::unordered_map<std::string, std::size_t> byName;
    bool pictureInRow = false;
    ColumnReport report;
};

// What a row says about every picture it holds.
struct RowInfo {
    std::string anchor;
    std::string shortName;
    std::string shortcode;
};

// One picture handed to the conversion threads and its results.
struct ConversionJob {
    std::size_t column = 0;
    std::size_t row = 0;
    PackEntry entry;
    std::vector<std::uint8_t> bytes;
    // One per size, up to the first failure.
    std::vector<ConvertedPicture> results;
    bool done = false;
};

// Converts pictures on worker threads while the walk goes on and hands them
// back in the order they came, on the calling thread. At most `capacity`
// pictures are in flight, so memory stays bounded however long the chart.
class ConversionPipeline {
public:
    using Sink = std::function<void(ConversionJob&)>;

    ConversionPipeline(const WalkOptions& options, Sink sink)
        : m_options(options), m_sink(std::move(sink)), m_capacity(4 * options.workers + 4)
    {
        for (unsigned i = 0; i < options.workers; ++i) {
            m_threads.emplace_back([this] { work(); });
        }
    }

    ~ConversionPipeline()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_workReady.notify_all();
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }

    ConversionPipeline(const ConversionPipeline&) = delete;
    ConversionPipeline& operator=(const ConversionPipeline&) = delete;

    void submit(std::unique_ptr<ConversionJob> job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_workReady.notify_one();
        drain(m_capacity);
    }

    void finish() { drain(1); }

private:
    // Hands back finished pictures in order until fewer than `limit` are in flight.
    void drain(std::size_t limit)
    {
        std::unique_lock lock(m_mutex);
        while (!m_jobs.empty()) {
            if (!m_jobs.front()->done) {
                if (m_jobs.size() < limit) {
                    return;
                }
                m_jobDone.wait(lock, [this] { return m_jobs.front()->done; });
            }
            std::unique_ptr<ConversionJob> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            ++m_firstSequence;
            lock.unlock();
            m_sink(*job);
            lock.lock();
        }
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_workReady.wait(lock, [this] {
                return m_stop || m_nextSequence < m_firstSequence + m_jobs.size();
            });
            if (m_stop) {
                return;
            }
            ConversionJob& job = *m_jobs[m_nextSequence - m_firstSequence];
            ++m_nextSequence;
            lock.unlock();
            convert(job);
            lock.lock();
            job.done = true;
            m_jobDone.notify_all();
        }
    }

    void convert(ConversionJob& job) const
    {
        for (const int size : m_options.sizes) {
            job.results.push_back(convertPicture(job.bytes, {size, m_options.png}));
            if (!job.results.back().ok()) {
                break;
            }
        }
        job.bytes = {};
    }

    const WalkOptions& m_options;
    Sink m_sink;
    const std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_workReady;
    std::condition_variable m_jobDone;
    std::deque<std::unique_ptr<ConversionJob>> m_jobs;
    // Sequence numbers: the front job's, and the next one a worker takes.
    std::size_t m_firstSequence = 0;
    std::size_t m_nextSequence = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// Walks the emoji rows of one chart after another, handing each picture of
// a chosen column to that column's pack. The row logic is the window's
// export's: a "tr" starts a row, each "td" is the next cell, the last "a"
// with a name decides the emoji, and a picture counts when it stands in the
// chosen cell of a row whose anchor was accepted.
class PackWalk {
public:
    PackWalk(std::vector<ColumnPack>& columns, const WalkOptions& options)
        : m_columns(columns), m_options(options)
    {
        if (m_options.convert) {
            m_pipeline = std::make_unique<ConversionPipeline>(
                m_options, [this](ConversionJob& job) { finishConversion(job); });
        } else {
            m_writer = std::make_unique<WriteBehind>(m_options.writeBehind);
        }
    }

    // The section rows above the header row, from the document's start.
    void readSections(HtmlTokenizer& parser, std::size_t end)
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

    // The file name of the picture being made, empty between pictures.
    const std::u16string& pictureInProgress() const { return m_pictureInProgress; }

    // From the parser's position to the first "/table" or the end. A picture
    // that failed to be written ends the walk before anything that failed
    // after it.
    void walk(HtmlTokenizer& parser)
    {
        try {
            walkRows(parser);
        } catch (...) {
            settleWrites();
            throw;
        }
    }

    // Waits for the pictures still converting, then gives every entry its
    // row's names and drops the entries later rows replaced.
    void finish()
    {
        if (m_pipeline) {
            m_pipeline->finish();
        }
        settleWrites();
        for (ColumnPack& column : m_columns) {
            std::vector<PackEntry> kept;
            kept.reserve(column.entries.size());
            for (std::size_t i = 0; i < column.entries.size(); ++i) {
                if (column.replaced[i]) {
                    continue;
                }
                PackEntry& entry = column.entries[i];
                const RowInfo& row = m_rows[column.rowOf[i]];
                entry.shortName = row.shortName;
                entry.shortcode = row.shortcode;
                kept.push_back(std::move(entry));
            }
            column.entries = std::move(kept);
            column.report.written = column.entries.size();
        }
    }

private:
    void walkRows(HtmlTokenizer& parser)
    {
        m_parser = &parser;
        m_columnCounter = 0;
        m_valid = false;
        m_modeExcluded = false;
        m_skinExcluded = false;
        m_inRow = false;
        while (parser.goToNextTag()) {
            const std::u16string& tag = parser.currentTag();
            if (tag == u"tr") {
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
    }

    // Waits until the pictures handed over are written; throws the first
    // failure, naming the picture when memory ran out.
    void settleWrites()
    {
        if (!m_writer) {
            return;
        }
        try {
            m_writer->finish();
        } catch (const std::bad_alloc&) {
            m_pictureInProgress = utf8ToUtf16(m_writer->failedName());
            throw;
        }
    }

    // The current tag's inner text; the tokenizer stays where it was.
    std::u16string innerText()
    {
        const HtmlTokenizer::Bookmark here = m_parser->mark();
        std::u16string text = m_parser->getInnerText();
        m_parser->restore(here);
        return text;
    }

    void sectionStep()
    {
        const std::u16string kind = m_parser->getAttribute(u"class");
        if (kind == u"bighead") {
            m_group = cleanShortName(innerText());
            m_subgroup.clear();
        } else if (kind == u"mediumhead") {
            m_subgroup = cleanShortName(innerText());
        }
    }

    void anchorStep()
    {
        m_anchorName = m_parser->getAttribute(u"name");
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

    // Whether the items from `from` on are all code points, so that only the
    // mode refused the anchor.
    static bool allHex(const std::vector<std::u16string>& items, std::size_t from)
    {
        for (std::size_t i = from; i < items.size(); ++i) {
            std::uint32_t codePoint = 0;
            if (!parseHexCodePoint(items[i], codePoint)) {
                return false;
            }
        }
        return true;
    }

    void imageStep()
    {
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            ColumnPack& column = m_columns[c];
            if (column.index != m_columnCounter) {
                continue;
            }
            column.pictureInRow = true;
            if (!m_valid) {
                column.report.leftOutByMode += m_modeExcluded ? 1 : 0;
            } else if (m_skinExcluded) {
                ++column.report.leftOutBySkinTone;
            } else {
                pictureStep(c);
            }
        }
    }

    void pictureStep(std::size_t c)
    {
        ColumnPack& column = m_columns[c];
        m_pictureInProgress = m_anchorName + u".png";
        readPictureBytes(*m_parser, m_buffers);

        std::string fileName;
        if (!appendFileNameUtf8(fileName, m_anchorName)) {
            fileName.clear();
            appendUtf8(fileName, m_anchorName);
            fileName += ".png";
            throw fileCreateError(column.folders.front()->pathOf(fileName), EILSEQ);
        }
        fileName += ".png";

        PackEntry entry;
        entry.fileName = std::move(fileName);
        appendUtf8(entry.text, m_emojiText);
        entry.codePoints.assign(m_codePoints.begin(), m_codePoints.end());
        entry.group = m_group;
        entry.subgroup = m_subgroup;
        const std::size_t row = currentRow(entry.fileName);

        if (!m_pipeline) {
            // Only sizes give a column more than one folder, and sizes convert.
            m_writer->write(*column.folders.front(), entry.fileName, m_buffers.picture);
            record(column, std::move(entry), row);
            m_pictureInProgress.clear();
            return;
        }
        auto job = std::make_unique<ConversionJob>();
        job->column = c;
        job->row = row;
        job->entry = std::move(entry);
        job->bytes.assign(m_buffers.picture.data(),
                          m_buffers.picture.data() + m_buffers.picture.size());
        m_pipeline->submit(std::move(job));
        m_pictureInProgress.clear();
    }

    void finishConversion(ConversionJob& job)
    {
        ColumnPack& column = m_columns[job.column];
        const ConvertedPicture& last = job.results.back();
        if (!last.ok()) {
            column.report.failed.push_back({job.entry.fileName, failureText(last.failure)});
            return;
        }
        for (std::size_t i = 0; i < column.folders.size(); ++i) {
            const std::vector<std::uint8_t>& bytes = job.results[i].bytes;
            column.folders[i]->writeFile(job.entry.fileName, bytes.data(), bytes.size());
        }
        record(column, std::move(job.entry), job.row);
    }

    void record(ColumnPack& column, PackEntry entry, std::size_t row)
    {
        if (m_options.repeatedNames == RepeatedNames::Replace) {
            const auto [at, added] =
                column.byName.try_emplace(entry.fileName, column.entries.size());
            if (!added) {
                column.replaced[at->second] = true;
                at->second = column.entries.size();
                ++column.report.writtenTwice;
            }
        }
        column.entries.push_back(std::move(entry));
        column.rowOf.push_back(row);
        column.replaced.push_back(false);
    }

    // The row the current picture belongs to, numbered once it has a picture.
    std::size_t currentRow(const std::string& fileName)
    {
        if (!m_rowNumbered) {
            m_rowNumbered = true;
            m_rows.push_back({fileName.substr(0, fileName.size() - 4), {}, {}});
        }
        return m_rows.size() - 1;
    }

    void endRow()
    {
        if (m_inRow && m_valid && !m_skinExcluded) {
            for (ColumnPack& column : m_columns) {
                column.report.withoutPicture += column.pictureInRow ? 0 : 1;
            }
        }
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
    void claimShortcode(RowInfo& row)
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

    std::vector<ColumnPack>& m_columns;
    const WalkOptions& m_options;
    HtmlTokenizer* m_parser = nullptr;

    // Wide enough that no number of cells can overflow it.
    std::int64_t m_columnCounter = 0;
    bool m_valid = false;
    bool m_modeExcluded = false;
    bool m_skinExcluded = false;
    bool m_inRow = false;
    bool m_rowNumbered = false;
    std::u16string m_anchorName;
    std::u16string m_pictureInProgress;
    std::u16string m_emojiText;
    std::vector<std::uint32_t> m_codePoints;
    std::string m_rowShortName;
    std::string m_group;
    std::string m_subgroup;

    PictureBuffers m_buffers;
    std::vector<RowInfo> m_rows;
    ShortcodeRegistry m_shortcodes;
    std::map<std::string, std::pair<std::string, std::string>> m_codeByAnchor;
    std::unique_ptr<ConversionPipeline> m_pipeline;
    std::unique_ptr<WriteBehind> m_writer;
};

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

void checkRequest(const std::vector<Chart>& charts, const PackRequest& request)
{
    if (charts.empty()) {
        throw PictorelError("Keine Emoji-Tabelle angegeben.");
    }
    const Chart& first = charts.front();
    for (const Chart& chart : charts) {
        if (!chart.parser) {
            throw PictorelError("Keine Emoji-Tabelle geladen: Datei " + fullPathText(chart.file) +
                                " konnte nicht gelesen werden.");
        }
        if (chart.titles != first.titles) {
            throw PictorelError("Die Herstellerspalten der Datei " + fullPathText(chart.file) +
                                " (" + joinTitles(chart.titles) + ") weichen von denen der Datei " +
                                fullPathText(first.file) + " (" + joinTitles(first.titles) +
                                ") ab.");
        }
    }
    for (const ColumnRequest& column : request.columns) {
        if (column.index >= first.titles.size()) {
            throw PictorelError("Herstellerspalte " + std::to_string(column.index) +
                                " gibt es nicht; die Tabelle hat " +
                                std::to_string(first.titles.size()) + " Spalten (0 bis " +
                                std::to_string(first.titles.size() - 1) + ").");
        }
    }
    for (const int size : request.sizes) {
        if (size < MinPictureSize || size > MaxPictureSize) {
            throw PictorelError("Bildgr\u00F6\u00DFe " + std::to_string(size) +
                                " ist nicht m\u00F6glich; erlaubt sind " +
                                std::to_string(MinPictureSize) + " bis " +
                                std::to_string(MaxPictureSize) + " Pixel.");
        }
    }
}

void makeSizeFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    if (error) {
        throw PictorelError("Ordner \"" + fullPathText(folder) + "\" kann nicht angelegt werden. " +
                            systemErrorText(error.value()));
    }
}

constexpr std::string_view adiumFolderSuffix = ".AdiumEmoticonset";

void writeIndexFiles(ColumnPack& column, const PackRequest& request)
{
    for (const auto& folder : column.folders) {
        PackMeta meta = request.meta;
        meta.columnTitle = column.report.title;
        if (meta.name.empty()) {
            meta.name = column.report.title;
        }
        meta.folder =
            genericPathToUtf8(std::filesystem::absolute(folder->folder()).lexically_normal());
        for (const PackFormat format : request.formats) {
            std::string text;
            if (format == PackFormat::Emoticons) {
                text = renderEmoticonsFile(column.entries, request.aliases);
            } else {
                try {
                    text = renderIndexFile(format, column.entries, meta, request.aliases);
                } catch (const std::invalid_argument&) {
                    // Only Mattermost refuses, for a folder path that is not UTF-8.
                    column.report.notes.push_back(
                        "Die Datei " + std::string(indexFileName(format)) +
                        " wurde nicht geschrieben: der Pfad von " + fullPathText(folder->folder()) +
                        " ist kein UTF-8.");
                    continue;
                }
            }
            folder->writeFile(indexFileName(format), text.data(), text.size());
        }
    }
    if (request.formats.contains(PackFormat::Adium) &&
        !pathToUtf8(column.report.folder.filename()).ends_with(adiumFolderSuffix)) {
        column.report.notes.push_back("Adium nimmt nur Ordner mit der Endung \"" +
                                      std::string(adiumFolderSuffix) + "\"; " +
                                      fullPathText(column.report.folder) + " hei\u00DFt anders.");
    }
}

}  // namespace

Chart openChart(const std::filesystem::path& file, ChartReading reading)
{
    Chart chart;
    chart.file = file;
    discoverVendorColumns(file, chart.parser, chart.titles, reading, &chart.documentStart);
    chart.rowsStart = chart.parser->mark();
    chart.rowsStartPosition = chart.parser->position();
    return chart;
}

PackReport writePack(std::vector<Chart>& charts, const PackRequest& request)
{
    checkRequest(charts, request);

    WalkOptions options;
    options.ucs4 = request.ucs4;
    options.skinTones = request.skinTones;
    options.readNames =
        request.aliases || std::any_of(request.formats.begin(), request.formats.end(),
                                       [](PackFormat f) { return f != PackFormat::Emoticons; });
    options.convert = !request.sizes.empty() || request.png;
    if (!request.sizes.empty()) {
        options.sizes.clear();
        for (const int size : request.sizes) {
            if (std::find(options.sizes.begin(), options.sizes.end(), size) ==
                options.sizes.end()) {
                options.sizes.push_back(size);
            }
        }
    }
    options.png = request.png;
    options.workers = request.workers != 0 ? request.workers : usableProcessors();
    options.writeBehind = options.workers > 1;

    std::vector<ColumnPack> columns(request.columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const ColumnRequest& wanted = request.columns[c];
        ColumnPack& column = columns[c];
        column.index = static_cast<std::int64_t>(wanted.index);
        column.report.index = wanted.index;
        column.report.title = utf16ToUtf8(charts.front().titles[wanted.index]);
        column.report.folder = wanted.folder;
        if (options.sizes.size() == 1) {
            column.folders.push_back(std::make_unique<OutputFolder>(
                wanted.folder, wanted.refuseFolderLink ? FolderLink::Refuse : FolderLink::Follow));
        } else {
            for (const int size : options.sizes) {
                const std::filesystem::path folder = wanted.folder / std::to_string(size);
                makeSizeFolder(folder);
                // The size folders are the program's own, like the column folders.
                column.folders.push_back(
                    std::make_unique<OutputFolder>(folder, FolderLink::Refuse));
            }
        }
    }

    PackWalk walk(columns, options);
    for (Chart& chart : charts) {
        if (options.readNames) {
            chart.parser->restore(chart.documentStart);
            walk.readSections(*chart.parser, chart.rowsStartPosition);
        }
        chart.parser->restore(chart.rowsStart);
        walk.walk(*chart.parser);
    }
    walk.finish();

    PackReport report;
    for (ColumnPack& column : columns) {
        writeIndexFiles(column, request);
        report.columns.push_back(std::move(column.report));
    }
    return report;
}

std::size_t exportEmojiPack(HtmlTokenizer* parser, const HtmlTokenizer::Bookmark& rowsStart,
                            const ExportSettings& settings)
{
    if (parser == nullptr) {
        throw PictorelError("Keine Emoji-Tabelle geladen: Datei " +
                            fullPathText(settings.chartFile) + " konnte nicht gelesen werden.");
    }
    if (settings.columnIndex < 0) {
        throw PictorelError("Bitte zuerst einen Satz auswählen.");
    }
    WalkOptions options;
    options.ucs4 = settings.ucs4;
    options.repeatedNames = RepeatedNames::KeepEach;
    options.writeBehind = usableProcessors() > 1;
    std::vector<ColumnPack> columns(1);
    columns.front().index = settings.columnIndex;
    columns.front().folders.push_back(std::make_unique<OutputFolder>(
        settings.outputFolder,
        settings.refuseFolderLink ? FolderLink::Refuse : FolderLink::Follow));
    OutputFolder& folder = *columns.front().folders.front();

    // Out of memory names the picture being made, or else the chart; the
    // walk's buffers are gone before the message is built.
    bool outOfMemory = false;
    std::u16string picture;
    {
        // Every export walks the same rows, however the one before it ended.
        parser->restore(rowsStart);
        PackWalk walk(columns, options);
        try {
            walk.walk(*parser);
            walk.finish();
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            picture = walk.pictureInProgress();
        }
    }
    std::size_t written = 0;
    try {
        if (!outOfMemory) {
            written = columns.front().entries.size();
            const std::string mapping = renderEmoticonsFile(columns.front().entries, false);
            columns.front().entries = {};
            folder.writeFile(mappingFileName, mapping.data(), mapping.size());
        }
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    if (outOfMemory) {
        columns.front().entries = {};
        if (picture.empty()) {
            throw fileReadMemoryError(settings.chartFile);
        }
        throw fileCreateMemoryError(folder.pathOf(utf16ToUtf8(picture)));
    }
    return written;
}

std::filesystem::path defaultOutputFolder()
{
    return programPath().parent_path() / outputFolderName;
}

}  // namespace pictorel
