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
    // The current tag's attribute names as stored (lower-cased), in no particular order.
    std::vector<std::u16string> AttributeNames() const;

    // The text up to the current tag's closing tag, tags dropped, normalised;
    // leaves the tokenizer on that closing tag (or at the end).
    std::u16string GetInnerText();

    // The text after the tag's "<" up to the first SPACE or ">", A-Z lowered
    // ("/tr" for a closing tag); empty before the first tag and when no ">"
    // follows; at the end it still names the last tag read.
    const std::u16string& CurrentTag() const;
    // Whether the first ">" after the tag's "<" stands after a "/", or the
    // attribute scan stepped onto a "/"; false before the first tag.
    bool SelfClosing() const;
    // 1-based index of the current tag's "<" (of the comment's, after a stop
    // at a comment without end); 0 before the first tag and at the end.
    std::size_t Position() const;
    // Set once no "<" is left; never cleared.
    bool Done() const;
    // The document's NormalizeWhitespace followed by one space; never changes.
    const std::u16string& Text() const;
    // Length of Text in UTF-16 units.
    std::size_t TextLength() const;

    // Everything a later GoToNextTag depends on, so that a reader can walk
    // the same stretch of the document again without rebuilding the text.
    struct TBookmark;
    TBookmark Mark() const;
    void Restore(const TBookmark& bookmark);

private:
    // A value as it stands in Text (1-based start); decoded when looked up.
    struct TRawValue {
        std::size_t Start = 0;
        std::size_t Length = 0;
    };
    using TAttributeMap = std::unordered_map<std::u16string, TRawValue>;

    // A long attribute scan kept for later tags whose scans join it (defined
    // in the source); the current tag's attributes are its own map followed
    // by such a trail from one of its points on, first value winning.
    struct TScanTrail;
    // A SPACE where the scan takes a new name, and the first value tried under
    // it; from such a SPACE on every scan runs the same way.
    struct TTrailStep {
        std::size_t Space = 0;
        std::size_t NameStart = 0;
        std::size_t NameLength = 0;
        TRawValue Value;
        bool HasValue = false;
        bool Slash = false;
    };

    struct TNormalizedTag {};
    TCorvidXML(std::u16string normalizedText, TNormalizedTag);
    void FindLastGreater();

    // Searches from a 1-based index; 0 when there is no hit or `from` is out of range.
    std::size_t Find(char16_t c, std::size_t from) const;
    std::size_t FindCommentEnd(std::size_t from) const;
    // The first ">" or `c`, stopping at whichever comes first.
    std::size_t FindGreaterOr(char16_t c, std::size_t from) const;
    TSearchMemo* MemoFor(char16_t c) const;

    // Text from a 1-based index, cut at its end; empty for counts below one.
    std::u16string_view Slice(std::size_t start, std::ptrdiff_t count) const;
    std::u16string Decoded(const TRawValue& value) const;

    std::size_t FindClosingQuote(char16_t quote, std::size_t from) const;
    std::size_t FindScanStop(std::size_t from) const;

    void LoadTagName();
    void EnsureScanned() const;
    void LoadAttributes() const;
    std::size_t FindTagStop(char16_t c, std::size_t i) const;
    void AddAttribute(const std::u16string& name, std::size_t start, std::ptrdiff_t count) const;
    bool JoinTrail(std::size_t space) const;
    void KeepTrail() const;
    const TRawValue* Lookup(const std::u16string& lowerName) const;

    std::u16string FText;
    std::u16string FCurrentTag;
    std::size_t FPosition = 0;
    bool FDone = false;
    // The "<" of the tag named by FCurrentTag (FPosition moves on at the end
    // and at an unterminated comment while the tag's data stays).
    std::size_t FTagPosition = 0;
    // 1-based index of the last ">" in Text, 0 when there is none: past it
    // no search needs to look for one.
    std::size_t FLastGreater = 0;

    // The attribute scan runs on first demand; until then these are stale.
    mutable bool FScanned = true;
    // Whether the scan stepped onto a "/"; SelfClosing also looks at the first ">".
    mutable bool FSlashStepped = false;
    mutable TAttributeMap FAttributes;
    mutable std::shared_ptr<const TScanTrail> FTrail;
    mutable std::size_t FTrailStart = 0;

    // The latest long scans, and the steps of the scan in progress.
    mutable std::vector<std::shared_ptr<const TScanTrail>> FTrails;
    mutable std::vector<TTrailStep> FSteps;

    // Remembered searches for the units whose searches can run far.
    mutable TSearchMemo FLessMemo;
    mutable TSearchMemo FGreaterMemo;
    mutable TSearchMemo FSpaceMemo;
    mutable TSearchMemo FEqualsMemo;
    mutable TSearchMemo FQuoteMemo;
    mutable TSearchMemo FApostropheMemo;
    mutable TSearchMemo FCommentEndMemo;
    mutable TSearchMemo FScanStopMemo;
};

struct TCorvidXML::TBookmark {
    std::size_t Position = 0;
    bool Done = false;
    std::u16string CurrentTag;
    bool SelfClosing = false;
    TAttributeMap Attributes;
    std::shared_ptr<const TScanTrail> Trail;
    std::size_t TrailStart = 0;
    std::size_t TagPosition = 0;
};

}  // namespace pictorel
