#include "markup/CorvidXML.h"

#include <algorithm>
#include <utility>

#include "markup/UnitSearch.h"
#include "text/CorvidEntities.h"

namespace pictorel {

namespace {

char16_t LowerUnit(char16_t unit) { return (unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit; }

std::u16string Lowered(std::u16string_view text)
{
    std::u16string lower(text);
    for (char16_t& unit : lower) {
        unit = LowerUnit(unit);
    }
    return lower;
}

// A map that once held a huge tag keeps its bucket array; clearing that for
// every later tag would cost its full size each time.
constexpr std::size_t LargeBucketCount = 64;

}  // namespace

TCorvidXML::TCorvidXML(std::u16string_view document)
{
    FText.resize(document.size() + 1);
    bool lastOrdinary = false;
    FText.resize(CollapseWhitespace(document.data(), document.size(), FText.data(), lastOrdinary));
    FText.push_back(u' ');
}

TCorvidXML::TCorvidXML(std::u16string normalizedText, TNormalizedTag) : FText(std::move(normalizedText))
{
    // The searches rely on a final space; keep that even for a careless caller.
    if (FText.empty() || FText.back() != u' ') {
        FText.push_back(u' ');
    }
}

TCorvidXML TCorvidXML::FromNormalizedText(std::u16string text)
{
    return TCorvidXML(std::move(text), TNormalizedTag{});
}

std::u16string TCorvidXML::NormalizeWhitespace(std::u16string_view text)
{
    std::u16string result(text.size(), u'\0');
    bool lastOrdinary = false;
    result.resize(CollapseWhitespace(text.data(), text.size(), result.data(), lastOrdinary));
    return result;
}

const std::u16string& TCorvidXML::CurrentTag() const { return FCurrentTag; }

bool TCorvidXML::SelfClosing() const
{
    EnsureScanned();
    return FSelfClosing;
}

std::size_t TCorvidXML::Position() const { return FPosition; }
bool TCorvidXML::Done() const { return FDone; }
const std::u16string& TCorvidXML::Text() const { return FText; }
std::size_t TCorvidXML::TextLength() const { return FText.size(); }

// --- searches ---

TSearchMemo* TCorvidXML::MemoFor(char16_t c) const
{
    switch (c) {
    case u'>':
        return &FGreaterMemo;
    case u' ':
        return &FSpaceMemo;
    case u'=':
        return &FEqualsMemo;
    case u'"':
        return &FQuoteMemo;
    case u'\'':
        return &FApostropheMemo;
    default:
        return nullptr;
    }
}

std::size_t TCorvidXML::Find(char16_t c, std::size_t from) const
{
    if (from < 1 || from > FText.size()) {
        return 0;
    }
    const char16_t* text = FText.data();
    const auto raw = [text, c](std::size_t start, std::size_t end) { return FindUnit(text, start, end, c); };
    TSearchMemo* memo = MemoFor(c);
    const std::size_t hit = memo != nullptr ? memo->Find(from - 1, FText.size(), raw) : raw(from - 1, FText.size());
    return hit >= FText.size() ? 0 : hit + 1;
}

std::size_t TCorvidXML::FindBefore(char16_t c, std::size_t from, std::size_t end) const
{
    if (from < 1 || from >= end) {
        return 0;
    }
    const std::size_t hit = FindUnit(FText.data(), from - 1, end - 1, c);
    return hit == end - 1 ? 0 : hit + 1;
}

std::size_t TCorvidXML::FindCommentEnd(std::size_t from) const
{
    if (from < 1) {
        return 0;
    }
    const char16_t* text = FText.data();
    const std::size_t size = FText.size();
    const std::size_t hit = FCommentEndMemo.Find(from - 1, size, [text, size](std::size_t start, std::size_t end) {
        return FindCommentClose(text, size, start, end);
    });
    return hit >= size ? 0 : hit + 1;
}

std::u16string_view TCorvidXML::Slice(std::size_t start, std::ptrdiff_t count) const
{
    if (count <= 0 || start < 1 || start > FText.size()) {
        return {};
    }
    return std::u16string_view(FText).substr(start - 1, static_cast<std::size_t>(count));
}

std::u16string TCorvidXML::Decoded(const TRawValue& value) const
{
    return DecodeCharacterReferences(Slice(value.Start, static_cast<std::ptrdiff_t>(value.Length)));
}

// --- stepping ---

bool TCorvidXML::GoToNextTag()
{
    // Once at the end, stay there without searching again.
    if (FDone) {
        return false;
    }
    for (;;) {
        FPosition = Find(u'<', FPosition + 1);
        if (FPosition == 0) {
            FDone = true;
            return false;
        }
        const bool comment = FPosition + 3 <= FText.size() && FText[FPosition] == u'!' &&
                             FText[FPosition + 1] == u'-' && FText[FPosition + 2] == u'-';
        if (!comment) {
            break;
        }
        // Searched from the "<" itself, so "<!-->" closes itself.
        const std::size_t end = FindCommentEnd(FPosition);
        if (end == 0) {
            return false;
        }
        FPosition = end;
    }
    LoadTagName();
    FTagPosition = FPosition;
    FScanned = false;
    return true;
}

void TCorvidXML::LoadTagName()
{
    // The name ends at the first SPACE or ">", and is empty when no ">" follows.
    const std::size_t greater = Find(u'>', FPosition + 1);
    if (greater == 0) {
        FCurrentTag.clear();
        return;
    }
    const std::size_t space = FindBefore(u' ', FPosition + 1, greater);
    const std::size_t end = space != 0 ? space : greater;
    FCurrentTag.assign(FText, FPosition, end - FPosition - 1);
    for (char16_t& unit : FCurrentTag) {
        unit = LowerUnit(unit);
    }
}

// --- attributes ---

void TCorvidXML::EnsureScanned() const
{
    // The scan waits until someone asks: a tag nobody looks into costs nothing,
    // and a broken tail without ">" cannot make every tag scan to the end.
    if (!FScanned) {
        LoadAttributes();
        FScanned = true;
    }
}

std::size_t TCorvidXML::FindTagStop(char16_t c, std::size_t i) const
{
    // The first ">" or `c` after i; the other unit is only sought up to that ">".
    const std::size_t greater = Find(u'>', i + 1);
    if (greater == 0) {
        return Find(c, i + 1);
    }
    const std::size_t hit = FindBefore(c, i + 1, greater);
    return hit != 0 ? hit : greater;
}

void TCorvidXML::AddAttribute(const std::u16string& name, std::size_t start, std::ptrdiff_t count) const
{
    const TRawValue value{start, count > 0 ? static_cast<std::size_t>(count) : 0};
    FAttributes.try_emplace(name, value);
}

void TCorvidXML::LoadAttributes() const
{
    if (FAttributes.bucket_count() > LargeBucketCount) {
        FAttributes = TAttributeMap();
    } else {
        FAttributes.clear();
    }
    FSelfClosing = false;
    const std::size_t tag = FTagPosition;
    if (tag == 0) {
        return;
    }

    const std::size_t greater = Find(u'>', tag + 1);
    FSelfClosing = greater != 0 && FText[greater - 2] == u'/';

    const std::size_t length = FText.size();
    std::size_t i = tag + 1 + FCurrentTag.size();
    std::u16string pending;
    while (i <= length) {
        const char16_t c = FText[i - 1];
        if (c == u'>') {
            if (!pending.empty() && !FAttributes.contains(pending)) {
                AddAttribute(pending, i, 0);
            }
            return;
        }
        if (c == u'=') {
            const char16_t quote = i < length ? FText[i] : u'\0';
            if (quote == u'"' || quote == u'\'') {
                const std::size_t close = Find(quote, i + 2);
                if (close == 0) {
                    AddAttribute(pending, i + 2, 0);
                    return;
                }
                AddAttribute(pending, i + 2, static_cast<std::ptrdiff_t>(close - i - 2));
                i = close + 1;
            } else {
                const std::size_t stop = FindTagStop(u' ', i);
                if (stop == 0) {
                    AddAttribute(pending, i + 1, 0);
                    return;
                }
                AddAttribute(pending, i + 1, static_cast<std::ptrdiff_t>(stop - i - 1));
                i = stop;
            }
        } else if (c == u' ') {
            const std::size_t stop = FindTagStop(u'=', i);
            if (stop == 0) {
                return;
            }
            pending.assign(Lowered(Slice(i + 1, static_cast<std::ptrdiff_t>(stop - i - 1))));
            i = stop;
        } else {
            if (c == u'/') {
                FSelfClosing = true;
            }
            ++i;
        }
    }
}

std::u16string TCorvidXML::GetAttribute(std::u16string_view name) const
{
    std::u16string value;
    TryGetAttribute(name, value);
    return value;
}

bool TCorvidXML::TryGetAttribute(std::u16string_view name, std::u16string& value) const
{
    EnsureScanned();
    const auto found = FAttributes.find(Lowered(name));
    if (found == FAttributes.end()) {
        return false;
    }
    value = Decoded(found->second);
    return true;
}

std::vector<std::u16string> TCorvidXML::AttributeNames() const
{
    EnsureScanned();
    std::vector<std::u16string> names;
    names.reserve(FAttributes.size());
    for (const auto& entry : FAttributes) {
        names.push_back(entry.first);
    }
    return names;
}

// --- inner text ---

std::u16string TCorvidXML::GetInnerText()
{
    std::u16string result;
    if (SelfClosing()) {
        return result;
    }
    const std::u16string endName = u"/" + FCurrentTag;
    for (;;) {
        // Before the first tag the search starts below 1 and the piece at the
        // text's start; a tag with no ">" after it gives an empty piece.
        const std::size_t greater = Find(u'>', FPosition);
        const std::size_t pieceStart = greater + 1;
        const bool emptyPiece = greater == 0 && FPosition != 0;
        if (!GoToNextTag()) {
            break;
        }
        if (!emptyPiece && FPosition > pieceStart) {
            result += DecodeCharacterReferences(Slice(pieceStart, static_cast<std::ptrdiff_t>(FPosition - pieceStart)));
        }
        if (FCurrentTag == endName) {
            break;
        }
    }
    return NormalizeWhitespace(result);
}

// --- bookmarks ---

TCorvidXML::TBookmark TCorvidXML::Mark() const
{
    EnsureScanned();
    return TBookmark{FPosition, FDone, FCurrentTag, FSelfClosing, FAttributes, FTagPosition};
}

void TCorvidXML::Restore(const TBookmark& bookmark)
{
    FPosition = bookmark.Position;
    FDone = bookmark.Done;
    FCurrentTag = bookmark.CurrentTag;
    FSelfClosing = bookmark.SelfClosing;
    FAttributes = bookmark.Attributes;
    FTagPosition = bookmark.TagPosition;
    FScanned = true;
}

}  // namespace pictorel
