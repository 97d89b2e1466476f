#include "markup/HtmlTokenizer.h"

#include <utility>

#include "markup/AttributeScanner.h"
#include "markup/TokenizerText.h"
#include "text/CharacterReferences.h"
#include "text/Whitespace.h"

namespace pictorel {

struct HtmlTokenizer::Bookmark::State {
    std::size_t position = npos;
    bool done = false;
    std::u16string currentTag;
    std::size_t tagPosition = npos;
    AttributeScanner::Result attributes;
};

class HtmlTokenizer::Walker {
public:
    explicit Walker(std::u16string normalized) : m_text(std::move(normalized)), m_scanner(m_text) {}

    bool goToNextTag();
    std::u16string getInnerText();
    bool selfClosing() const;
    const RawValue* lookup(std::u16string_view name) const;
    std::vector<std::u16string> attributeNames() const;
    std::u16string decoded(const RawValue& value) const;
    Bookmark mark() const;
    void restore(const Bookmark& bookmark);

    const TokenizerText& text() const { return m_text; }
    const std::u16string& currentTag() const { return m_currentTag; }
    std::size_t position() const { return m_position; }
    bool done() const { return m_done; }

private:
    void loadTagName();
    void ensureScanned() const;

    TokenizerText m_text;
    std::u16string m_currentTag;
    std::size_t m_position = npos;
    bool m_done = false;
    // The "<" of the tag named by m_currentTag (m_position moves on at the end
    // and at an unterminated comment while the tag's data stays).
    std::size_t m_tagPosition = npos;
    // The attribute scan waits until someone asks: a tag nobody looks into
    // costs nothing, and a broken tail without ">" cannot make every tag scan
    // to the end.
    mutable bool m_scanned = true;
    mutable AttributeScanner m_scanner;
};

bool HtmlTokenizer::Walker::goToNextTag()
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

void HtmlTokenizer::Walker::loadTagName()
{
    // The name ends at the first SPACE or ">", and is empty when no ">" follows.
    const std::size_t start = m_position + 1;
    if (!m_text.greaterFollows(start)) {
        m_currentTag.clear();
        return;
    }
    m_currentTag = loweredAtoZ(m_text.slice(start, m_text.findGreaterOr(u' ', start)));
}

void HtmlTokenizer::Walker::ensureScanned() const
{
    if (!m_scanned) {
        m_scanner.scan(m_tagPosition, m_currentTag.size());
        m_scanned = true;
    }
}

bool HtmlTokenizer::Walker::selfClosing() const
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

const RawValue* HtmlTokenizer::Walker::lookup(std::u16string_view name) const
{
    ensureScanned();
    return m_scanner.lookup(loweredAtoZ(name));
}

std::vector<std::u16string> HtmlTokenizer::Walker::attributeNames() const
{
    ensureScanned();
    return m_scanner.names();
}

std::u16string HtmlTokenizer::Walker::decoded(const RawValue& value) const
{
    return decodeCharacterReferences(m_text.slice(value.begin, value.end));
}

std::u16string HtmlTokenizer::Walker::getInnerText()
{
    std::u16string result;
    if (selfClosing()) {
        return result;
    }
    const std::u16string endName = u"/" + m_currentTag;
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
            result += decodeCharacterReferences(m_text.slice(pieceStart, m_position));
        }
        if (m_currentTag == endName) {
            break;
        }
    }
    return collapseWhitespace(result);
}

HtmlTokenizer::Bookmark HtmlTokenizer::Walker::mark() const
{
    ensureScanned();
    Bookmark bookmark;
    bookmark.m_state = std::make_shared<const Bookmark::State>(
        Bookmark::State{m_position, m_done, m_currentTag, m_tagPosition, m_scanner.result()});
    return bookmark;
}

void HtmlTokenizer::Walker::restore(const Bookmark& bookmark)
{
    const Bookmark::State& state = *bookmark.m_state;
    m_position = state.position;
    m_done = state.done;
    m_currentTag = state.currentTag;
    m_tagPosition = state.tagPosition;
    m_scanner.restore(state.attributes);
    m_scanned = true;
}

// --- the public face ---

HtmlTokenizer::HtmlTokenizer(std::u16string_view document)
    : m_walker(std::make_unique<Walker>(collapseWhitespace(document) + u' '))
{
}

HtmlTokenizer::HtmlTokenizer(std::unique_ptr<Walker> walker) : m_walker(std::move(walker)) {}

HtmlTokenizer HtmlTokenizer::fromNormalizedText(std::u16string text)
{
    return HtmlTokenizer(std::make_unique<Walker>(std::move(text)));
}

HtmlTokenizer::HtmlTokenizer(HtmlTokenizer&&) noexcept = default;
HtmlTokenizer& HtmlTokenizer::operator=(HtmlTokenizer&&) noexcept = default;
HtmlTokenizer::~HtmlTokenizer() = default;

bool HtmlTokenizer::goToNextTag() { return m_walker->goToNextTag(); }
const std::u16string& HtmlTokenizer::currentTag() const { return m_walker->currentTag(); }

std::u16string HtmlTokenizer::getAttribute(std::u16string_view name) const
{
    std::u16string value;
    tryGetAttribute(name, value);
    return value;
}

bool HtmlTokenizer::tryGetAttribute(std::u16string_view name, std::u16string& value) const
{
    const RawValue* found = m_walker->lookup(name);
    if (found == nullptr) {
        return false;
    }
    value = m_walker->decoded(*found);
    return true;
}

std::vector<std::u16string> HtmlTokenizer::attributeNames() const
{
    return m_walker->attributeNames();
}

bool HtmlTokenizer::selfClosing() const { return m_walker->selfClosing(); }
std::u16string HtmlTokenizer::getInnerText() { return m_walker->getInnerText(); }
std::size_t HtmlTokenizer::position() const { return m_walker->position(); }
bool HtmlTokenizer::done() const { return m_walker->done(); }
const std::u16string& HtmlTokenizer::text() const { return m_walker->text().units(); }
std::size_t HtmlTokenizer::textLength() const { return m_walker->text().size(); }

std::u16string HtmlTokenizer::normalizeWhitespace(std::u16string_view text)
{
    return collapseWhitespace(text);
}

HtmlTokenizer::Bookmark HtmlTokenizer::mark() const { return m_walker->mark(); }
void HtmlTokenizer::restore(const Bookmark& bookmark) { m_walker->restore(bookmark); }

}  // namespace pictorel
