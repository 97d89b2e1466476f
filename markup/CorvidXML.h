// A forgiving pull tokenizer over one whole HTML text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pictorel {

// Steps from tag to tag over the whitespace-normalised document, skipping
// comments. Names are lower-cased (A-Z only); attribute values and inner
// text have their character references decoded. Never reports an error:
// malformed markup is read in fixed ways.
class TCorvidXML {
public:
    // Normalises the document's whitespace and appends one space.
    explicit TCorvidXML(std::u16string_view document);

    // Takes a text that is already NormalizeWhitespace of a document followed
    // by one space (as the chart reader builds it in one pass), without a copy.
    static TCorvidXML FromNormalizedText(std::u16string text);

    // Collapses TAB, LF, CR and SPACE runs: leading whitespace vanishes, every
    // later run becomes one SPACE.
    static std::u16string NormalizeWhitespace(std::u16string_view text);

    // Steps to the next tag that is not a comment. False at the end of the
    // document (and from then on), and also, once, at a comment without "-->".
    bool GoToNextTag();

    // The current tag's value for the name (looked up lower-cased), or empty.
    std::u16string GetAttribute(std::u16string_view name) const;
    // True and the value when present; otherwise false and value untouched.
    bool TryGetAttribute(std::u16string_view name, std::u16string& value) const;

    // The text up to the current tag's closing tag, tags dropped, normalised;
    // leaves the tokenizer on that closing tag (or at the end).
    std::u16string GetInnerText();

    const std::u16string& CurrentTag() const;
    bool SelfClosing() const;
    // 1-based index of the current tag's "<"; 0 before the first tag and at the end.
    std::size_t Position() const;
    bool Done() const;
    const std::u16string& Text() const;
    std::size_t TextLength() const;

    // Everything a later GoToNextTag depends on, so that a reader can walk
    // the same stretch of the document again without rebuilding the text.
    struct TBookmark;
    TBookmark Mark() const;
    void Restore(const TBookmark& bookmark);

private:
    // Implementation state.
};

}  // namespace pictorel
