// A forgiving pull tokenizer over one whole HTML text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/DocumentDecoder.h"

namespace pictorel {

// Steps from tag to tag over the whitespace-normalised document, skipping
// comments. It never reports an error: malformed markup is read in fixed ways,
// and a walk takes time linear in the text however broken the markup is.
//
// The text is the document with every run of TAB, LF, CR and SPACE collapsed
// to one SPACE (leading whitespace dropped), followed by one SPACE. Names are
// lower-cased (A-Z only); attribute values and inner text have their character
// references decoded. The tokenizer reads the document's own units where they
// lie and collapses whitespace only in what it hands out.
class HtmlTokenizer {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // Longer tag and attribute names are cut (see currentTag).
    static constexpr std::size_t longestName = 64;

    // Over a copy of the document.
    explicit HtmlTokenizer(std::u16string_view document);
    // Over a file's bytes, read as DocumentDecoder reads them: the text of a
    // document without byte order mark is its bytes (Windows-1252) up to the
    // first 00, read where they lie, which `owner` keeps alive; any other is
    // decoded into a copy, whose memory `adviseLargeBuffer` may advise on.
    // Reading ends the last line, which adds whitespace at the end of the text.
    static HtmlTokenizer fromDocumentBytes(
        std::string_view bytes, std::shared_ptr<const void> owner,
        DocumentDecoder::LargeBufferAdvice adviseLargeBuffer = nullptr);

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
    // follows the "<"; at the end it still names the last tag read. A name
    // longer than longestName units is cut to its first longestName units
    // followed by ">", which no name holds: it equals no name looked for.
    const std::u16string& currentTag() const;

    // The current tag's value under the name (compared with A-Z lowered), or
    // empty. A name without "=" has an empty value; the first value under a
    // name wins; an unclosed quoted value is empty and ends the tag's
    // attributes. Without a ">" after the tag, the attributes run on over the
    // following text. Attribute names are cut as tag names are, and names
    // that are alike once cut count as one.
    std::u16string getAttribute(std::u16string_view name) const;
    // True and the value when present; otherwise false and `value` untouched.
    bool tryGetAttribute(std::u16string_view name, std::u16string& value) const;
    // As tryGetAttribute, but the value as the document's own bytes, when the
    // document is single-byte and the bytes are the value unchanged: all
    // printable ASCII (no whitespace) and no "&"; false otherwise. The bytes
    // stay valid as long as the tokenizer.
    bool tryGetAttributeBytes(std::u16string_view name, std::string_view& bytes) const;
    // The same bytes unchecked, for a reader that checks them as it reads
    // them: they are the value only where tryGetAttributeBytes would take
    // them (printable ASCII, no whitespace, no "&"). False for a document
    // that is not single-byte and when the tag has no such attribute.
    bool tryGetAttributeRawBytes(std::u16string_view name, std::string_view& bytes) const;

    // Reads a quoted value where it stands while the tag's attributes are
    // scanned, so that nothing reads its bytes before the reader does.
    class ValueReader {
    public:
        // Reads on from the value's first byte, at most `count` bytes (the
        // rest of the document); gives how many it took. It stops at or
        // before the first 00, quote, "<" or ">": when it stops at the
        // closing quote, the value ends there unsearched.
        virtual std::size_t read(const char* bytes, std::size_t count) = 0;

    protected:
        ~ValueReader() = default;
    };
    // Scans the current tag's attributes, handing `reader` the first value
    // under the name when the tag was not scanned before, the document is
    // single-byte and the value quoted. True when the reader took exactly
    // the value that tryGetAttributeRawBytes gives; false otherwise, whether
    // or not the reader ran.
    bool readAttributeInPlace(std::u16string_view name, ValueReader& reader) const;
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
    // which stays current. With a `limit`, only the first `limit` units of
    // the text (before it is normalised) are kept: a tag that is never
    // closed then costs its callers no copy of the whole rest of the
    // document each.
    std::u16string getInnerText(std::size_t limit = npos);

    // Index of the current tag's "<" in the document (of the comment's "<"
    // after a stop at a comment without end), counted in its units (bytes of
    // a single-byte document, else UTF-16 units) before whitespace is
    // collapsed; npos before the first tag and at the end.
    std::size_t position() const;
    // Set once no "<" is left; never cleared.
    bool done() const;

    // The normalised text, built on each call; it never changes.
    std::u16string text() const;

    // Everything a later step depends on, so that a reader can walk the same
    // stretch of the text again; valid for the tokenizer that made it.
    class Bookmark {
    public:
        struct State;

    private:
        friend class HtmlTokenizer;
        std::shared_ptr<const State> m_state;
    };
    Bookmark mark() const;
    void restore(const Bookmark& bookmark);

    // The walk over the text, whatever its units (defined in the source).
    class Walker;

private:
    explicit HtmlTokenizer(std::unique_ptr<Walker> walker);

    std::unique_ptr<Walker> m_walker;
};

}  // namespace pictorel
