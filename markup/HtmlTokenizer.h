// A forgiving pull tokenizer over one whole HTML text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pictorel {

// Steps from tag to tag over the whitespace-normalised document, skipping
// comments. It never reports an error: malformed markup is read in fixed ways,
// and a walk takes time linear in the text however broken the markup is.
//
// The text is the document with every run of TAB, LF, CR and SPACE collapsed
// to one SPACE (leading whitespace dropped), followed by one SPACE. Names are
// lower-cased (A-Z only); attribute values and inner text have their character
// references decoded.
class HtmlTokenizer {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Normalises a copy of the document.
    explicit HtmlTokenizer(std::u16string_view document);
    // Takes a text that is already normalizeWhitespace of a document followed
    // by one space, without a copy; a missing final space is added.
    static HtmlTokenizer fromNormalizedText(std::u16string text);

    HtmlTokenizer(HtmlTokenizer&&) noexcept;
    HtmlTokenizer& operator=(HtmlTokenizer&&) noexcept;
    ~HtmlTokenizer();

    // Steps to the next "<" that does not open a comment ("<!--" up to the
    // next "-->"; "<!-->" closes itself). False at the end of the text, and
    // from then on; false also, once, at a comment that "-->" never closes,
    // where the next call goes on after that "<".
    bool goToNextTag();

    // The text after the tag's "<" up to the first SPACE or ">", A-Z lowered
    // ("/tr" for a closing tag). Empty before the first tag and when no ">"
    // follows the "<"; at the end it still names the last tag read.
    const std::u16string& currentTag() const;

    // The current tag's value under the name (compared with A-Z lowered), or
    // empty. A name without "=" has an empty value; the first value under a
    // name wins; an unclosed quoted value is empty and ends the tag's
    // attributes. Without a ">" after the tag, the attributes run on over the
    // following text.
    std::u16string getAttribute(std::u16string_view name) const;
    // True and the value when present; otherwise false and `value` untouched.
    bool tryGetAttribute(std::u16string_view name, std::u16string& value) const;
    // The current tag's attribute names (A-Z lowered), in no particular order.
    std::vector<std::u16string> attributeNames() const;

    // Whether the first ">" after the tag's "<" stands right after a "/", or
    // the attribute scan stepped onto a "/" (even inside what looks like a
    // value). False before the first tag.
    bool selfClosing() const;

    // The text between the current tag and its closing tag ("/" and the name),
    // tags dropped and references decoded, then normalised; leaves the
    // tokenizer on that closing tag, or at the end when there is none (the
    // text after the last tag is not collected). Empty for a self-closing tag,
    // which stays current.
    std::u16string getInnerText();

    // Index of the current tag's "<" in text() (of the comment's "<" after a
    // stop at a comment without end); npos before the first tag and at the end.
    std::size_t position() const;
    // Set once no "<" is left; never cleared.
    bool done() const;

    // The normalised text; never changes.
    const std::u16string& text() const;
    // Length of text() in UTF-16 units.
    std::size_t textLength() const;

    // Collapses TAB, LF, CR and SPACE runs: leading whitespace vanishes, every
    // later run becomes one SPACE.
    static std::u16string normalizeWhitespace(std::u16string_view text);

    // Everything a later step depends on, so that a reader can walk the same
    // stretch of the text again; valid for the tokenizer that made it.
    class Bookmark {
    private:
        friend class HtmlTokenizer;
        struct State;
        std::shared_ptr<const State> m_state;
    };
    Bookmark mark() const;
    void restore(const Bookmark& bookmark);

private:
    class Walker;
    explicit HtmlTokenizer(std::unique_ptr<Walker> walker);

    std::unique_ptr<Walker> m_walker;
};

}  // namespace pictorel
