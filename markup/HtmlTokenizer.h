// A forgiving pull tokenizer over one whole HTML text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "markup/SearchMemo.h"

namespace pictorel {

// Steps from tag to tag over the whitespace-normalised document, skipping
// comments. Names are lower-cased (A-Z only); attribute values and inner
// text have their character references decoded. Never reports an error:
// malformed markup is read in fixed ways. A tag's attributes are read when
// first asked for, and searches remember their answers, so that a walk takes
// time linear in the text however broken it is.
class HtmlTokenizer {
public:
    // Normalises the document's whitespace and appends one space.
    explicit HtmlTokenizer(std::u16string_view document);

    // Takes a text that is already normalizeWhitespace of a document followed
    // by one space (as the chart reader builds it in one pass), without a copy.
    static HtmlTokenizer fromNormalizedText(std::u16string text);

    // Collapses TAB, LF, CR and SPACE runs: leading whitespace vanishes, every
    // later run becomes one SPACE.
    static std::u16string normalizeWhitespace(std::u16string_view text);

    // Steps to the next tag that is not a comment. False at the end of the
    // document (and from then on), and also, once, at a comment without "-->".
    bool goToNextTag();

    // The current tag's value for the name (looked up lower-cased), or empty.
    std::u16string getAttribute(std::u16string_view name) const;
    // True and the value when present; otherwise false and value untouched.
    bool tryGetAttribute(std::u16string_view name, std::u16string& value) const;
    // The current tag's attribute names as stored (lower-cased), in no particular order.
    std::vector<std::u16string> attributeNames() const;

    // The text up to the current tag's closing tag, tags dropped, normalised;
    // leaves the tokenizer on that closing tag (or at the end).
    std::u16string getInnerText();

    // The text after the tag's "<" up to the first SPACE or ">", A-Z lowered
    // ("/tr" for a closing tag); empty before the first tag and when no ">"
    // follows; at the end it still names the last tag read.
    const std::u16string& currentTag() const;
    // Whether the first ">" after the tag's "<" stands after a "/", or the
    // attribute scan stepped onto a "/"; false before the first tag.
    bool selfClosing() const;
    // 1-based index of the current tag's "<" (of the comment's, after a stop
    // at a comment without end); 0 before the first tag and at the end.
    std::size_t position() const;
    // Set once no "<" is left; never cleared.
    bool done() const;
    // The document's normalizeWhitespace followed by one space; never changes.
    const std::u16string& text() const;
    // Length of Text in UTF-16 units.
    std::size_t textLength() const;

    // Everything a later goToNextTag depends on, so that a reader can walk
    // the same stretch of the document again without rebuilding the text.
    struct Bookmark;
    Bookmark mark() const;
    void restore(const Bookmark& bookmark);

private:
    // A value as it stands in Text (1-based start); decoded when looked up.
    struct RawValue {
        std::size_t start = 0;
        std::size_t length = 0;
    };
    using AttributeMap = std::unordered_map<std::u16string, RawValue>;

    // A long attribute scan kept for later tags whose scans join it (defined
    // in the source); the current tag's attributes are its own map followed
    // by such a trail from one of its points on, first value winning.
    struct ScanTrail;
    // A SPACE where the scan takes a new name, and the first value tried under
    // it; from such a SPACE on every scan runs the same way.
    struct TrailStep {
        std::size_t space = 0;
        std::size_t nameStart = 0;
        std::size_t nameLength = 0;
        RawValue value;
        bool hasValue = false;
        bool slash = false;
    };

    struct NormalizedTag {};
    HtmlTokenizer(std::u16string normalizedText, NormalizedTag);
    void findLastGreater();

    // Searches from a 1-based index; 0 when there is no hit or `from` is out of range.
    std::size_t find(char16_t c, std::size_t from) const;
    std::size_t findCommentEnd(std::size_t from) const;
    // The first ">" or `c`, stopping at whichever comes first.
    std::size_t findGreaterOr(char16_t c, std::size_t from) const;
    SearchMemo* memoFor(char16_t c) const;

    // Text from a 1-based index, cut at its end; empty for counts below one.
    std::u16string_view slice(std::size_t start, std::ptrdiff_t count) const;
    std::u16string decoded(const RawValue& value) const;

    std::size_t findClosingQuote(char16_t quote, std::size_t from) const;
    std::size_t findScanStop(std::size_t from) const;

    void loadTagName();
    void ensureScanned() const;
    void loadAttributes() const;
    std::size_t findTagStop(char16_t c, std::size_t i) const;
    void addAttribute(const std::u16string& name, std::size_t start, std::ptrdiff_t count) const;
    bool joinTrail(std::size_t space) const;
    void keepTrail() const;
    const RawValue* lookup(const std::u16string& lowerName) const;

    std::u16string m_text;
    std::u16string m_currentTag;
    std::size_t m_position = 0;
    bool m_done = false;
    // The "<" of the tag named by m_currentTag (m_position moves on at the end
    // and at an unterminated comment while the tag's data stays).
    std::size_t m_tagPosition = 0;
    // 1-based index of the last ">" in Text, 0 when there is none: past it
    // no search needs to look for one.
    std::size_t m_lastGreater = 0;

    // The attribute scan runs on first demand; until then these are stale.
    mutable bool m_scanned = true;
    // Whether the scan stepped onto a "/"; selfClosing also looks at the first ">".
    mutable bool m_slashStepped = false;
    mutable AttributeMap m_attributes;
    mutable std::shared_ptr<const ScanTrail> m_trail;
    mutable std::size_t m_trailStart = 0;

    // The latest long scans, and the steps of the scan in progress.
    mutable std::vector<std::shared_ptr<const ScanTrail>> m_trails;
    mutable std::vector<TrailStep> m_steps;

    // Remembered searches for the units whose searches can run far.
    mutable SearchMemo m_lessMemo;
    mutable SearchMemo m_greaterMemo;
    mutable SearchMemo m_spaceMemo;
    mutable SearchMemo m_equalsMemo;
    mutable SearchMemo m_quoteMemo;
    mutable SearchMemo m_apostropheMemo;
    mutable SearchMemo m_commentEndMemo;
    mutable SearchMemo m_scanStopMemo;
};

struct HtmlTokenizer::Bookmark {
    std::size_t position = 0;
    bool done = false;
    std::u16string currentTag;
    bool selfClosing = false;
    AttributeMap attributes;
    std::shared_ptr<const ScanTrail> trail;
    std::size_t trailStart = 0;
    std::size_t tagPosition = 0;
};

}  // namespace pictorel
