/*
 * Forwards every public call of HtmlTokenizer to a Walker held by unique_ptr, whose one
 * implementation, UnitWalker, is a template over the text's unit type: char for byte documents
 * without a byte order mark, and char16_t for UTF-16 input and decoded documents. Each walker
 * steps from "<" to "<" over a TokenizerText, skipping comments, and keeps its position and tag
 * name itself. It hands attribute reading to an AttributeScanner, which runs only on first demand
 * after each step. Long inner-text walks are kept in an InnerTextMemo so that later tags they
 * passed can be answered without walking again. Bookmarks hold an immutable shared State, so
 * restoring sets the walker's fields and the scanner's results without scanning again.
 */
#include "markup/HtmlTokenizer.h"

#include <utility>

#include "markup/detail/AttributeScanner.h"
#include "markup/detail/InnerTextMemo.h"
#include "markup/detail/TokenizerText.h"
#include "text/CharacterReferences.h"
#include "text/DocumentDecoder.h"
#include "text/Utf16Scan.h"

namespace pictorel {

// closes treats a name shorter than longestName as whole and compares longer ones in the text, so
// the class's constant must agree with the one used there.
static_assert(HtmlTokenizer::longestName == longestName);

// Everything goToNextTag and the attribute lookups depend on, stored as const behind a shared_ptr,
// so copies of one Bookmark share a single State.
struct HtmlTokenizer::Bookmark::State {
    std::size_t position = npos;
    bool done = false;
    std::u16string currentTag;
    std::size_t tagPosition = npos;
    std::size_t nameLength = 0;
    AttributeScan attributes;
};

// The walk over the text, whatever its units.
class HtmlTokenizer::Walker {
public:
    virtual ~Walker() = default;
    virtual bool goToNextTag() = 0;
    virtual std::u16string getInnerText(std::size_t limit) = 0;
    virtual bool selfClosing() const = 0;
    virtual bool tryGetAttribute(std::u16string_view name, std::u16string& value) const = 0;
    virtual bool tryGetAttributeBytes(std::u16string_view name, std::string_view& bytes) const = 0;
    virtual bool tryGetAttributeRawBytes(std::u16string_view name,
                                         std::string_view& bytes) const = 0;
    virtual bool readAttributeInPlace(std::u16string_view name,
                                      HtmlTokenizer::ValueReader& reader) const = 0;
    virtual std::vector<std::u16string> attributeNames() const = 0;
    virtual Bookmark mark() const = 0;
    virtual void restore(const Bookmark& bookmark) = 0;
    virtual std::u16string text() const = 0;

    const std::u16string& currentTag() const { return m_currentTag; }
    std::size_t position() const { return m_position; }
    bool done() const { return m_done; }

protected:
    // Only the pointer to the const State is copied when a Bookmark is copied; restore reads it
    // through stateOf.
    static Bookmark makeBookmark(Bookmark::State state)
    {
        Bookmark bookmark;
        bookmark.m_state = std::make_shared<const Bookmark::State>(std::move(state));
        return bookmark;
    }
    static const Bookmark::State& stateOf(const Bookmark& bookmark) { return *bookmark.m_state; }

    std::u16string m_currentTag;
    std::size_t m_position = npos;
    bool m_done = false;
    // The "<" of the tag named by m_currentTag (m_position moves on at the end
    // and at an unterminated comment while the tag's data stays).
    std::size_t m_tagPosition = npos;
    // The units of the name in the text, however long; m_currentTag may be cut.
    std::size_t m_nameLength = 0;
};

namespace {

template <class Unit>
class UnitWalker final : public HtmlTokenizer::Walker {
public:
    // m_text is declared before m_scanner, so it is built first and is complete when the scanner
    // is given it; reordering the members would hand the scanner an unbuilt text.
    UnitWalker(const Unit* units, std::size_t count, std::shared_ptr<const void> owner,
               bool lineBreakAtEnd, bool cutAtNul)
        : m_text(units, count, std::move(owner), lineBreakAtEnd, cutAtNul), m_scanner(m_text)
    {
    }

    bool goToNextTag() override;
    std::u16string getInnerText(std::size_t limit) override;
    bool selfClosing() const override;
    bool tryGetAttribute(std::u16string_view name, std::u16string& value) const override;
    bool tryGetAttributeBytes(std::u16string_view name, std::string_view& bytes) const override;
    bool tryGetAttributeRawBytes(std::u16string_view name, std::string_view& bytes) const override;
    bool readAttributeInPlace(std::u16string_view name,
                              HtmlTokenizer::ValueReader& reader) const override;
    std::vector<std::u16string> attributeNames() const override;
    HtmlTokenizer::Bookmark mark() const override;
    void restore(const HtmlTokenizer::Bookmark& bookmark) override;
    std::u16string text() const override { return m_text.slice(0, m_text.size()); }

private:
    using Walker::m_currentTag;
    using Walker::m_done;
    using Walker::m_position;
    using Walker::m_tagPosition;
    static constexpr std::size_t npos = HtmlTokenizer::npos;

    enum class Step { Tag, End, OpenComment };
    // The next "<" after `from` (npos: from the start) that opens no comment,
    // or the "<" of a comment that never ends; nothing changes.
    Step findNextTag(std::size_t from, std::size_t& at) const;
    void loadTagName();
    // Whether the current tag closes the one whose name and "<" are given.
    bool closes(const std::u16string& name, std::size_t nameLength, std::size_t tag) const;
    // The inner text from a remembered walk; false when none covers this tag.
    bool innerTextFromMemo(std::u16string& result, std::size_t limit);
    void ensureScanned() const;
    // The slice [begin, end) with its references decoded, appended to `out`.
    void appendDecoded(std::size_t begin, std::size_t end, std::u16string& out) const;
    const RawValue* lookup(std::u16string_view name) const;

    TokenizerText<Unit> m_text;
    // The attribute scan waits until someone asks: a tag nobody looks into
    // costs nothing, and a broken tail without ">" cannot make every tag scan
    // to the end.
    mutable bool m_scanned = true;
    mutable AttributeScanner<Unit> m_scanner;
    InnerTextMemo m_innerTexts;
};

template <class Unit>
[[gnu::always_inline]] inline typename UnitWalker<Unit>::Step UnitWalker<Unit>::findNextTag(
    std::size_t from, std::size_t& at) const
{
    for (;;) {
        // Positions are 0-based here; npos means nothing has been read yet, so the search starts
        // at unit 0, and otherwise it starts just after `from`.
        at = m_text.find(u'<', from == npos ? 0 : from + 1);
        if (at == npos) {
            return Step::End;
        }
        // The strict "<" keeps at + 3 inside the text, so "<!-" at the very end counts as a tag
        // and not as a comment.
        const bool comment = at + 3 < m_text.size() && m_text.at(at + 1) == u'!' &&
                             m_text.at(at + 2) == u'-' && m_text.at(at + 3) == u'-';
        if (!comment) {
            return Step::Tag;
        }
        // Searched from the "<" itself, so "<!-->" closes itself.
        const std::size_t end = m_text.findCommentEnd(at);
        if (end == npos) {
            return Step::OpenComment;
        }
        from = end;
    }
}

template <class Unit>
bool UnitWalker<Unit>::goToNextTag()
{
    // Once at the end, stay there without searching again.
    if (m_done) {
        return false;
    }
    // `from` is copied before `at` is written, so passing m_position as both is sound; at the end
    // m_position becomes npos, and at an open comment it stays on that comment's "<".
    const Step step = findNextTag(m_position, m_position);
    // An open comment returns false without setting m_done, so the next call searches on from that
    // "<".
    if (step == Step::End) {
        m_done = true;
    }
    if (step != Step::Tag) {
        return false;
    }
    loadTagName();
    m_tagPosition = m_position;
    // The new tag's attributes are scanned only when first asked for.
    m_scanned = false;
    return true;
}

template <class Unit>
void UnitWalker<Unit>::loadTagName()
{
    // The name ends at the first SPACE or ">", and is empty when no ">" follows.
    const std::size_t start = m_position + 1;
    if (!m_text.greaterFollows(start)) {
        m_currentTag.clear();
        m_nameLength = 0;
        return;
    }
    // For "<td class" with its "<" at 10, start is 11 and end is 13, the SPACE, so m_nameLength is
    // 2.
    const std::size_t end = m_text.findGreaterOr(u' ', start);
    m_nameLength = end - start;
    m_text.assignLowered(start, end, m_currentTag);
}

template <class Unit>
bool UnitWalker<Unit>::closes(const std::u16string& name, std::size_t nameLength,
                              std::size_t tag) const
{
    // The closing tag is "/" and the name; a cut name is compared in the text.
    if (m_nameLength != nameLength + 1 || m_currentTag.empty() || m_currentTag[0] != u'/') {
        return false;
    }
    if (name.size() < longestName) {
        return std::u16string_view(m_currentTag).substr(1) == name;
    }
    // The text after "</" is compared with the text after the opening "<", over nameLength units
    // and lower-cased, because either stored name may be cut.
    return m_text.sameLowered(m_tagPosition + 2, tag + 1, nameLength);
}

template <class Unit>
void UnitWalker<Unit>::appendDecoded(std::size_t begin, std::size_t end, std::u16string& out) const
{
    // Without "&" a slice is its own decoding.
    if (m_text.appendPlain(begin, end, out)) {
        return;
    }
    if (!m_text.contains(u'&', begin, end)) {
        m_text.appendSlice(begin, end, out);
        return;
    }
    // Only slices that hold an "&" go through the decoder, which takes UTF-16 text.
    out += decodeCharacterReferences(m_text.slice(begin, end));
}

template <class Unit>
void UnitWalker<Unit>::ensureScanned() const
{
    if (!m_scanned) {
        // The scan is given the name's full length in the text, so it starts after the name even
        // when m_currentTag is cut.
        m_scanner.scan(m_tagPosition, m_nameLength);
        m_scanned = true;
    }
}

template <class Unit>
bool UnitWalker<Unit>::selfClosing() const
{
    ensureScanned();
    if (m_scanner.result().slashStepped) {
        return true;
    }
    if (m_tagPosition == npos) {
        return false;
    }
    // The first ">" after the "<" decides, whatever it stands in; without a
    // ">" only a stepped-on "/" counts.
    const std::size_t greater = m_text.find(u'>', m_tagPosition + 1);
    // greater is at least m_tagPosition + 1, so greater - 1 never falls below the tag's "<".
    return greater != npos && m_text.at(greater - 1) == u'/';
}

template <class Unit>
const RawValue* UnitWalker<Unit>::lookup(std::u16string_view name) const
{
    ensureScanned();
    return m_scanner.lookup(name);
}

template <class Unit>
bool UnitWalker<Unit>::tryGetAttribute(std::u16string_view name, std::u16string& value) const
{
    const RawValue* found = lookup(name);
    if (found == nullptr) {
        return false;
    }
    // appendDecoded appends, so the old value is cleared only once a hit is known; on a miss it
    // stays as it was.
    value.clear();
    appendDecoded(found->begin, found->end, value);
    return true;
}

template <class Unit>
bool UnitWalker<Unit>::tryGetAttributeBytes(std::u16string_view name, std::string_view& bytes) const
{
    const RawValue* found = lookup(name);
    return found != nullptr && m_text.plainBytes(found->begin, found->end, bytes);
}

template <class Unit>
bool UnitWalker<Unit>::tryGetAttributeRawBytes(std::u16string_view name,
                                               std::string_view& bytes) const
{
    const RawValue* found = lookup(name);
    return found != nullptr && m_text.rawBytes(found->begin, found->end, bytes);
}

template <class Unit>
bool UnitWalker<Unit>::readAttributeInPlace(std::u16string_view name,
                                            HtmlTokenizer::ValueReader& reader) const
{
    // The reader can only be offered before the scan runs; once the tag has been scanned, this
    // returns false.
    if (m_scanned) {
        return false;
    }
    m_scanner.offerValue(name, reader);
    ensureScanned();
    const RawValue* found = m_scanner.lookup(name);
    return found != nullptr && m_scanner.readInPlace(*found);
}

template <class Unit>
std::vector<std::u16string> UnitWalker<Unit>::attributeNames() const
{
    ensureScanned();
    return m_scanner.names();
}

template <class Unit>
std::u16string UnitWalker<Unit>::getInnerText(std::size_t limit)
{
    std::u16string result;
    // A self-closing tag has no inner text; otherwise a kept walk that passed this tag may answer
    // at once.
    if (selfClosing() || innerTextFromMemo(result, limit)) {
        return result;
    }
    // goToNextTag overwrites these fields, so the name, its length and the "<" of the tag being
    // closed are copied first.
    const std::u16string name = m_currentTag;
    const std::size_t nameLength = m_nameLength;
    const std::size_t tag = m_tagPosition;
    // Checkpoints are recorded only when the walk starts on a real tag, since a kept walk is
    // looked up by the tag it started from.
    const bool onTag = !m_done && m_position == m_tagPosition && m_position != npos;
    InnerTextWalk walk;
    for (std::size_t tags = 0;; ++tags) {
        // Every checkpointEvery tags, the position and the length of the text so far are noted, so
        // that a tag inside this walk can later find its offset in the joined text.
        if (onTag && tags % InnerTextWalk::checkpointEvery == 0) {
            walk.checkpoints.emplace_back(m_position, result.size());
        }
        // Before the first tag the piece starts at the text's start; a tag
        // with no ">" after it gives an empty piece.
        const std::size_t greater = m_position == npos ? npos : m_text.find(u'>', m_position);
        // A "<" with no ">" after it yields no piece; before the first tag, m_position is npos and
        // the piece starts at 0.
        const bool emptyPiece = greater == npos && m_position != npos;
        const std::size_t pieceStart = greater == npos ? 0 : greater + 1;
        if (!goToNextTag()) {
            break;
        }
        if (!emptyPiece) {
            appendDecoded(pieceStart, m_position, result);
        }
        if (closes(name, nameLength, tag)) {
            break;
        }
    }
    // A long walk is kept: the cells after this one that it passed end where
    // it ended, as cells never closed all do.
    if (walk.checkpoints.size() * InnerTextWalk::checkpointEvery > InnerTextMemo::longWalk &&
        name.size() <= longestName) {
        walk.name = name;
        walk.first = tag;
        // npos marks a walk that ran to the end of the text without finding a closing tag.
        walk.stop = m_done ? npos : m_position;
        walk.joined = result;
        walk.end = WalkEnd{m_position, m_done, m_currentTag, m_tagPosition, m_nameLength};
        m_innerTexts.keep(std::move(walk));
    }
    // The cut is made after the walk is kept, so the memo holds the full text and later callers
    // can ask with any limit.
    if (result.size() > limit) {
        result.resize(limit);
    }
    bool lastOrdinary = false;
    // Collapsing in place is sound because the output is never longer than the input.
    result.resize(collapseWhitespace(result.data(), result.size(), result.data(), lastOrdinary));
    return result;
}

template <class Unit>
bool UnitWalker<Unit>::innerTextFromMemo(std::u16string& result, std::size_t limit)
{
    // The memo only answers when the walker stands on a tag's "<", with no end reached and no open
    // comment.
    if (m_done || m_position != m_tagPosition || m_position == npos) {
        return false;
    }
    const InnerTextWalk* walk = m_innerTexts.find(m_currentTag, m_position);
    if (walk == nullptr) {
        return false;
    }
    // From the checkpoint before this tag, the pieces up to it are measured
    // again: this tag must be one the walk passed.
    auto [at, joined] = walk->checkpointBefore(m_position);
    std::u16string piece;
    // From the checkpoint, the pieces up to this tag are rebuilt by the same rules getInnerText
    // uses; their decoded lengths are added to give this tag's offset in walk->joined.
    while (at < m_position) {
        const std::size_t greater = m_text.find(u'>', at);
        std::size_t next = npos;
        if (findNextTag(at, next) != Step::Tag) {
            return false;
        }
        if (greater != npos) {
            piece.clear();
            appendDecoded(greater + 1, next, piece);
            joined += piece.size();
        }
        at = next;
    }
    // Passing this position means the tag lies on no path the walk took, so the memo cannot
    // answer.
    if (at != m_position) {
        return false;
    }
    // Takes at most `limit` units from the offset onward, then collapses them just as a fresh
    // walk's result would be.
    result.assign(walk->joined, joined, limit);
    bool lastOrdinary = false;
    result.resize(collapseWhitespace(result.data(), result.size(), result.data(), lastOrdinary));
    const WalkEnd& end = walk->end;
    // The walker jumps to where the kept walk stopped; that tag's attributes are scanned on
    // demand.
    m_position = end.position;
    m_done = end.done;
    m_currentTag = end.currentTag;
    m_tagPosition = end.tagPosition;
    m_nameLength = end.nameLength;
    m_scanned = false;
    return true;
}

template <class Unit>
HtmlTokenizer::Bookmark UnitWalker<Unit>::mark() const
{
    // The scan is run first, so the bookmark holds the current tag's results and not stale ones.
    ensureScanned();
    return this->makeBookmark(HtmlTokenizer::Bookmark::State{
        m_position, m_done, m_currentTag, m_tagPosition, m_nameLength, m_scanner.result()});
}

template <class Unit>
void UnitWalker<Unit>::restore(const HtmlTokenizer::Bookmark& bookmark)
{
    const HtmlTokenizer::Bookmark::State& state = this->stateOf(bookmark);
    m_position = state.position;
    m_done = state.done;
    m_currentTag = state.currentTag;
    m_tagPosition = state.tagPosition;
    m_nameLength = state.nameLength;
    m_scanner.restore(state.attributes);
    // The scanner now holds the restored tag's results, so no new scan is due.
    m_scanned = true;
}

}  // namespace

// --- the public face ---

HtmlTokenizer::HtmlTokenizer(std::u16string_view document)
{
    // The copy is handed to the walker as its owner, which keeps the units alive for as long as
    // the walker needs them.
    auto copy = std::make_shared<std::u16string>(document);
    const char16_t* units = copy->data();
    m_walker = std::make_unique<UnitWalker<char16_t>>(units, document.size(), std::move(copy),
                                                      false, false);
}

HtmlTokenizer HtmlTokenizer::fromDocumentBytes(std::string_view bytes,
                                               std::shared_ptr<const void> owner,
                                               DocumentDecoder::LargeBufferAdvice adviseLargeBuffer)
{
    // A tokenizer is built with no walker and then given one for the path taken below.
    HtmlTokenizer tokenizer(std::unique_ptr<Walker>{});
    // Without a byte order mark, the bytes are read in place as char units; `owner` keeps them
    // alive.
    if (!hasByteOrderMark(bytes)) {
        tokenizer.m_walker = std::make_unique<UnitWalker<char>>(bytes.data(), bytes.size(),
                                                                std::move(owner), true, true);
        return tokenizer;
    }
    // With a byte order mark, the bytes are decoded once into UTF-16 text that the walker owns.
    DocumentDecoder decoder(bytes.size(), adviseLargeBuffer);
    decoder.feed(bytes);
    auto units = std::make_shared<std::u16string>(decoder.finish());
    const char16_t* data = units->data();
    const std::size_t count = units->size();
    tokenizer.m_walker =
        std::make_unique<UnitWalker<char16_t>>(data, count, std::move(units), true, false);
    return tokenizer;
}

HtmlTokenizer::HtmlTokenizer(std::unique_ptr<Walker> walker) : m_walker(std::move(walker)) {}

// These are defaulted here, where Walker is a complete type, as destroying a unique_ptr<Walker>
// requires.
HtmlTokenizer::HtmlTokenizer(HtmlTokenizer&&) noexcept = default;
HtmlTokenizer& HtmlTokenizer::operator=(HtmlTokenizer&&) noexcept = default;
HtmlTokenizer::~HtmlTokenizer() = default;

bool HtmlTokenizer::goToNextTag() { return m_walker->goToNextTag(); }
const std::u16string& HtmlTokenizer::currentTag() const { return m_walker->currentTag(); }

std::u16string HtmlTokenizer::getAttribute(std::u16string_view name) const
{
    // A missing attribute gives an empty string, the same as a present empty value;
    // tryGetAttribute tells the two apart.
    std::u16string value;
    m_walker->tryGetAttribute(name, value);
    return value;
}

bool HtmlTokenizer::tryGetAttribute(std::u16string_view name, std::u16string& value) const
{
    return m_walker->tryGetAttribute(name, value);
}

bool HtmlTokenizer::tryGetAttributeBytes(std::u16string_view name, std::string_view& bytes) const
{
    return m_walker->tryGetAttributeBytes(name, bytes);
}

bool HtmlTokenizer::tryGetAttributeRawBytes(std::u16string_view name, std::string_view& bytes) const
{
    return m_walker->tryGetAttributeRawBytes(name, bytes);
}

bool HtmlTokenizer::readAttributeInPlace(std::u16string_view name, ValueReader& reader) const
{
    return m_walker->readAttributeInPlace(name, reader);
}

std::vector<std::u16string> HtmlTokenizer::attributeNames() const
{
    return m_walker->attributeNames();
}

bool HtmlTokenizer::selfClosing() const { return m_walker->selfClosing(); }
std::u16string HtmlTokenizer::getInnerText(std::size_t limit)
{
    return m_walker->getInnerText(limit);
}
std::size_t HtmlTokenizer::position() const { return m_walker->position(); }
bool HtmlTokenizer::done() const { return m_walker->done(); }
std::u16string HtmlTokenizer::text() const { return m_walker->text(); }

HtmlTokenizer::Bookmark HtmlTokenizer::mark() const { return m_walker->mark(); }
void HtmlTokenizer::restore(const Bookmark& bookmark) { m_walker->restore(bookmark); }

}  // namespace pictorel
