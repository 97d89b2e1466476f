#include "markup/HtmlTokenizer.h"

#include <utility>

#include "markup/AttributeScanner.h"
#include "markup/TokenizerText.h"
#include "text/CharacterReferences.h"
#include "text/DocumentDecoder.h"
#include "text/Whitespace.h"

namespace pictorel {

struct HtmlTokenizer::Bookmark::State {
    std::size_t position = npos;
    bool done = false;
    std::u16string currentTag;
    std::size_t tagPosition = npos;
    AttributeScan attributes;
};

// The walk over the text, whatever its units.
class HtmlTokenizer::Walker {
public:
    virtual ~Walker() = default;
    virtual bool goToNextTag() = 0;
    virtual std::u16string getInnerText() = 0;
    virtual bool selfClosing() const = 0;
    virtual bool tryGetAttribute(std::u16string_view name, std::u16string& value) const = 0;
    virtual bool tryGetAttributeBytes(std::u16string_view name, std::string_view& bytes) const = 0;
    virtual std::vector<std::u16string> attributeNames() const = 0;
    virtual Bookmark mark() const = 0;
    virtual void restore(const Bookmark& bookmark) = 0;
    virtual std::u16string text() const = 0;

    const std::u16string& currentTag() const { return m_currentTag; }
    std::size_t position() const { return m_position; }
    bool done() const { return m_done; }

protected:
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
};

namespace {

template <class Unit>
class UnitWalker final : public HtmlTokenizer::Walker {
public:
    UnitWalker(const Unit* units, std::size_t count, std::shared_ptr<const void> owner,
               bool lineBreakAtEnd, bool cutAtNul)
        : m_text(units, count, std::move(owner), lineBreakAtEnd, cutAtNul), m_scanner(m_text)
    {
    }

    bool goToNextTag() override;
    std::u16string getInnerText() override;
    bool selfClosing() const override;
    bool tryGetAttribute(std::u16string_view name, std::u16string& value) const override;
    bool tryGetAttributeBytes(std::u16string_view name, std::string_view& bytes) const override;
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

    void loadTagName();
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
};

template <class Unit>
bool UnitWalker<Unit>::goToNextTag()
{
    // Once at the end, stay there without searching again.
    if (m_done) {
        return false;
    }
    for (;;) {
        m_position = m_text.find(u'<', m_position == npos ? 0 : m_position + 1);
        if (m_position == npos) {
            m_done = true;
            return false;
        }
        const bool comment = m_position + 3 < m_text.size() && m_text.at(m_position + 1) == u'!' &&
                             m_text.at(m_position + 2) == u'-' && m_text.at(m_position + 3) == u'-';
        if (!comment) {
            break;
        }
        // Searched from the "<" itself, so "<!-->" closes itself.
        const std::size_t end = m_text.findCommentEnd(m_position);
        if (end == npos) {
            return false;
        }
        m_position = end;
    }
    loadTagName();
    m_tagPosition = m_position;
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
        return;
    }
    m_text.assignLowered(start, m_text.findGreaterOr(u' ', start), m_currentTag);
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
    out += decodeCharacterReferences(m_text.slice(begin, end));
}

template <class Unit>
void UnitWalker<Unit>::ensureScanned() const
{
    if (!m_scanned) {
        m_scanner.scan(m_tagPosition, m_currentTag.size());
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
std::vector<std::u16string> UnitWalker<Unit>::attributeNames() const
{
    ensureScanned();
    return m_scanner.names();
}

template <class Unit>
std::u16string UnitWalker<Unit>::getInnerText()
{
    std::u16string result;
    if (selfClosing()) {
        return result;
    }
    // The closing tag is "/" and the name.
    const std::u16string name = m_currentTag;
    const auto closes = [&name](const std::u16string& tag) {
        return tag.size() == name.size() + 1 && tag[0] == u'/' &&
               std::u16string_view(tag).substr(1) == name;
    };
    for (;;) {
        // Before the first tag the piece starts at the text's start; a tag
        // with no ">" after it gives an empty piece.
        const std::size_t greater = m_position == npos ? npos : m_text.find(u'>', m_position);
        const bool emptyPiece = greater == npos && m_position != npos;
        const std::size_t pieceStart = greater == npos ? 0 : greater + 1;
        if (!goToNextTag()) {
            break;
        }
        if (!emptyPiece) {
            appendDecoded(pieceStart, m_position, result);
        }
        if (closes(m_currentTag)) {
            break;
        }
    }
    bool lastOrdinary = false;
    result.resize(collapseWhitespace(result.data(), result.size(), result.data(), lastOrdinary));
    return result;
}

template <class Unit>
HtmlTokenizer::Bookmark UnitWalker<Unit>::mark() const
{
    ensureScanned();
    return this->makeBookmark(HtmlTokenizer::Bookmark::State{m_position, m_done, m_currentTag,
                                                             m_tagPosition, m_scanner.result()});
}

template <class Unit>
void UnitWalker<Unit>::restore(const HtmlTokenizer::Bookmark& bookmark)
{
    const HtmlTokenizer::Bookmark::State& state = this->stateOf(bookmark);
    m_position = state.position;
    m_done = state.done;
    m_currentTag = state.currentTag;
    m_tagPosition = state.tagPosition;
    m_scanner.restore(state.attributes);
    m_scanned = true;
}

}  // namespace

// --- the public face ---

HtmlTokenizer::HtmlTokenizer(std::u16string_view document)
{
    auto copy = std::make_shared<std::u16string>(document);
    const char16_t* units = copy->data();
    m_walker = std::make_unique<UnitWalker<char16_t>>(units, document.size(), std::move(copy),
                                                      false, false);
}

HtmlTokenizer HtmlTokenizer::fromDocumentBytes(std::string_view bytes,
                                               std::shared_ptr<const void> owner)
{
    HtmlTokenizer tokenizer(std::unique_ptr<Walker>{});
    if (!hasByteOrderMark(bytes)) {
        tokenizer.m_walker = std::make_unique<UnitWalker<char>>(bytes.data(), bytes.size(),
                                                                std::move(owner), true, true);
        return tokenizer;
    }
    DocumentDecoder decoder(DocumentDecoder::Form::Units, bytes.size());
    decoder.feed(bytes);
    auto units = std::make_shared<std::u16string>(decoder.finish());
    const char16_t* data = units->data();
    const std::size_t count = units->size();
    tokenizer.m_walker =
        std::make_unique<UnitWalker<char16_t>>(data, count, std::move(units), true, false);
    return tokenizer;
}

HtmlTokenizer::HtmlTokenizer(std::unique_ptr<Walker> walker) : m_walker(std::move(walker)) {}

HtmlTokenizer::HtmlTokenizer(HtmlTokenizer&&) noexcept = default;
HtmlTokenizer& HtmlTokenizer::operator=(HtmlTokenizer&&) noexcept = default;
HtmlTokenizer::~HtmlTokenizer() = default;

bool HtmlTokenizer::goToNextTag() { return m_walker->goToNextTag(); }
const std::u16string& HtmlTokenizer::currentTag() const { return m_walker->currentTag(); }

std::u16string HtmlTokenizer::getAttribute(std::u16string_view name) const
{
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

std::vector<std::u16string> HtmlTokenizer::attributeNames() const
{
    return m_walker->attributeNames();
}

bool HtmlTokenizer::selfClosing() const { return m_walker->selfClosing(); }
std::u16string HtmlTokenizer::getInnerText() { return m_walker->getInnerText(); }
std::size_t HtmlTokenizer::position() const { return m_walker->position(); }
bool HtmlTokenizer::done() const { return m_walker->done(); }
std::u16string HtmlTokenizer::text() const { return m_walker->text(); }

std::u16string HtmlTokenizer::normalizeWhitespace(std::u16string_view text)
{
    return collapseWhitespace(text);
}

HtmlTokenizer::Bookmark HtmlTokenizer::mark() const { return m_walker->mark(); }
void HtmlTokenizer::restore(const Bookmark& bookmark) { m_walker->restore(bookmark); }

}  // namespace pictorel
