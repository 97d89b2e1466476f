#include "markup/CorvidXML.h"

#include <algorithm>
#include <utility>

#include "text/CorvidEntities.h"
#include "text/UnitSearch.h"

namespace pictorel {

namespace {

char16_t LowerUnit(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit;
}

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

// A scan this long is kept, so that the scans of later tags that run into it
// (tags inside its values, or in a tail without ">") stop where they meet it.
constexpr std::size_t TrailSteps = 16;
constexpr std::size_t KeptTrails = 4;

// The first index of a sorted vector whose value is at least `target`,
// searched outward from the last answer: the tags that use a trail mostly ask
// about a point just after the one asked about before.
std::size_t LowerBoundFrom(const std::vector<std::size_t>& v, std::size_t target, std::size_t& hint)
{
    const std::size_t n = v.size();
    const std::size_t h = std::min(hint, n);
    std::size_t lo = 0;
    std::size_t hi = 0;
    if (h < n && v[h] < target) {
        std::size_t bound = 1;
        while (h + bound < n && v[h + bound] < target) {
            bound *= 2;
        }
        lo = h + bound / 2 + 1;
        hi = std::min(h + bound + 1, n);
    } else {
        std::size_t bound = 1;
        while (bound <= h && v[h - bound] >= target) {
            bound *= 2;
        }
        lo = bound <= h ? h - bound + 1 : 0;
        hi = h;
    }
    hint =
        static_cast<std::size_t>(std::lower_bound(v.data() + lo, v.data() + hi, target) - v.data());
    return hint;
}

}  // namespace

struct TCorvidXML::TScanTrail {
    // The SPACE of every step, and the first value tried at it.
    std::vector<std::size_t> Spaces;
    std::vector<TRawValue> Values;
    struct TNamedSteps {
        std::vector<std::size_t> Steps;
        mutable std::size_t Hint = 0;
    };
    std::unordered_map<std::u16string, TNamedSteps> StepsByName;
    // The last step that stepped onto a "/", or Spaces.size() for none.
    std::size_t LastSlash = 0;
    mutable std::size_t JoinHint = 0;

    // The step at this SPACE, or Spaces.size() when the trail has none there.
    std::size_t IndexOf(std::size_t space) const
    {
        if (Spaces.empty() || space < Spaces.front() || space > Spaces.back()) {
            return Spaces.size();
        }
        const std::size_t index = LowerBoundFrom(Spaces, space, JoinHint);
        return index < Spaces.size() && Spaces[index] == space ? index : Spaces.size();
    }

    // The first value under the name from step `from` on.
    const TRawValue* Find(const std::u16string& name, std::size_t from) const
    {
        const auto entry = StepsByName.find(name);
        if (entry == StepsByName.end()) {
            return nullptr;
        }
        const std::vector<std::size_t>& steps = entry->second.Steps;
        const std::size_t index = LowerBoundFrom(steps, from, entry->second.Hint);
        return index < steps.size() ? &Values[steps[index]] : nullptr;
    }

    bool SlashFrom(std::size_t from) const
    {
        return LastSlash < Spaces.size() && LastSlash >= from;
    }
};

TCorvidXML::TCorvidXML(std::u16string_view document)
{
    FText.resize(document.size() + 1);
    bool lastOrdinary = false;
    FText.resize(CollapseWhitespace(document.data(), document.size(), FText.data(), lastOrdinary));
    FText.push_back(u' ');
    FindLastGreater();
}

TCorvidXML::TCorvidXML(std::u16string normalizedText, TNormalizedTag)
    : FText(std::move(normalizedText))
{
    // The searches rely on a final space; keep that even for a careless caller.
    if (FText.empty() || FText.back() != u' ') {
        FText.push_back(u' ');
    }
    FindLastGreater();
}

void TCorvidXML::FindLastGreater()
{
    const std::size_t at = FText.rfind(u'>');
    FLastGreater = at == std::u16string::npos ? 0 : at + 1;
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
    if (FSlashStepped) {
        return true;
    }
    if (FTagPosition == 0) {
        return false;
    }
    // The first ">" after the "<" decides, whatever it stands in; without a
    // ">" only a stepped-on "/" counts.
    const std::size_t greater = Find(u'>', FTagPosition + 1);
    return greater != 0 && FText[greater - 2] == u'/';
}

std::size_t TCorvidXML::Position() const { return FPosition; }
bool TCorvidXML::Done() const { return FDone; }
const std::u16string& TCorvidXML::Text() const { return FText; }
std::size_t TCorvidXML::TextLength() const { return FText.size(); }

// --- searches ---

TSearchMemo* TCorvidXML::MemoFor(char16_t c) const
{
    switch (c) {
        case u'<':
            return &FLessMemo;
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
    const auto raw = [text, c](std::size_t start, std::size_t end) {
        return FindUnit(text, start, end, c);
    };
    TSearchMemo* memo = MemoFor(c);
    const std::size_t hit =
        memo != nullptr ? memo->Find(from - 1, FText.size(), raw) : raw(from - 1, FText.size());
    return hit >= FText.size() ? 0 : hit + 1;
}

std::size_t TCorvidXML::FindGreaterOr(char16_t c, std::size_t from) const
{
    if (from < 1 || from > FText.size()) {
        return 0;
    }
    const std::size_t hit = FindEitherUnit(FText.data(), from - 1, FText.size(), u'>', c);
    return hit == FText.size() ? 0 : hit + 1;
}

std::size_t TCorvidXML::FindClosingQuote(char16_t quote, std::size_t from) const
{
    if (from < 1 || from > FText.size()) {
        return 0;
    }
    const char16_t* text = FText.data();
    // Values are the bulk of the chart: note that the one skipped holds no
    // "<", and the next step need not search it again.
    const auto raw = [this, text, quote](std::size_t start, std::size_t end) {
        const std::size_t stop = FindEitherUnit(text, start, end, quote, u'<');
        FLessMemo.NoteNone(start, stop);
        return stop == end || text[stop] == quote ? stop : FindUnit(text, stop + 1, end, quote);
    };
    const std::size_t hit = MemoFor(quote)->Find(from - 1, FText.size(), raw);
    return hit >= FText.size() ? 0 : hit + 1;
}

std::size_t TCorvidXML::FindScanStop(std::size_t from) const
{
    if (from < 1 || from > FText.size()) {
        return 0;
    }
    const char16_t* text = FText.data();
    const std::size_t hit =
        FScanStopMemo.Find(from - 1, FText.size(), [text](std::size_t start, std::size_t end) {
            return FindAnyOfFour(text, start, end, u' ', u'=', u'/', u'>');
        });
    return hit >= FText.size() ? 0 : hit + 1;
}

std::size_t TCorvidXML::FindCommentEnd(std::size_t from) const
{
    if (from < 1) {
        return 0;
    }
    const char16_t* text = FText.data();
    const std::size_t size = FText.size();
    const std::size_t hit =
        FCommentEndMemo.Find(from - 1, size, [text, size](std::size_t start, std::size_t end) {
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
    if (FPosition + 1 > FLastGreater) {
        FCurrentTag.clear();
        return;
    }
    const std::size_t end = FindGreaterOr(u' ', FPosition + 1);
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
    // The first ">" or `c` after i: one search that stops at whichever comes
    // first, or, past the last ">", a remembered search for `c` alone.
    if (i + 1 > FLastGreater) {
        return Find(c, i + 1);
    }
    return FindGreaterOr(c, i + 1);
}

void TCorvidXML::AddAttribute(const std::u16string& name, std::size_t start,
                              std::ptrdiff_t count) const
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
    FTrail.reset();
    FTrailStart = 0;
    FSteps.clear();
    FSlashStepped = false;
    const std::size_t tag = FTagPosition;
    if (tag == 0) {
        return;
    }

    // Notes the first value tried since the last new name, which is the only
    // one of them that a later scan joining here could still store.
    const auto noteValue = [this](std::size_t start, std::size_t length) {
        if (!FSteps.empty() && !FSteps.back().HasValue) {
            FSteps.back().Value = {start, length};
            FSteps.back().HasValue = true;
        }
    };

    const std::size_t length = FText.size();
    std::size_t i = tag + 1 + FCurrentTag.size();
    std::u16string pending;
    while (i <= length) {
        const char16_t c = FText[i - 1];
        if (c == u'>') {
            if (!pending.empty()) {
                noteValue(i, 0);
                if (!FAttributes.contains(pending)) {
                    AddAttribute(pending, i, 0);
                }
            }
            break;
        }
        if (c == u'=') {
            // Quoted: up to the same quote, going on after it. Unquoted: up
            // to the first SPACE or ">", which is looked at next.
            const char16_t quote = i < length ? FText[i] : u'\0';
            const bool quoted = quote == u'"' || quote == u'\'';
            const std::size_t start = quoted ? i + 2 : i + 1;
            const std::size_t stop = quoted ? FindClosingQuote(quote, start) : FindTagStop(u' ', i);
            const std::ptrdiff_t count = stop == 0 ? 0 : static_cast<std::ptrdiff_t>(stop - start);
            noteValue(start, static_cast<std::size_t>(count));
            AddAttribute(pending, start, count);
            if (stop == 0) {
                break;
            }
            i = quoted ? stop + 1 : stop;
        } else if (c == u' ') {
            if (JoinTrail(i)) {
                return;
            }
            FSteps.emplace_back().Space = i;
            const std::size_t stop = FindTagStop(u'=', i);
            if (stop == 0) {
                break;
            }
            pending = Lowered(Slice(i + 1, static_cast<std::ptrdiff_t>(stop - i - 1)));
            FSteps.back().NameStart = i + 1;
            FSteps.back().NameLength = pending.size();
            i = stop;
        } else if (c == u'/') {
            FSlashStepped = true;
            if (!FSteps.empty()) {
                FSteps.back().Slash = true;
            }
            ++i;
        } else {
            const std::size_t stop = FindScanStop(i + 1);
            i = stop == 0 ? length + 1 : stop;
        }
    }
    KeepTrail();
}

bool TCorvidXML::JoinTrail(std::size_t space) const
{
    for (const std::shared_ptr<const TScanTrail>& trail : FTrails) {
        const std::size_t index = trail->IndexOf(space);
        if (index < trail->Spaces.size()) {
            FTrail = trail;
            FTrailStart = index;
            FSlashStepped = FSlashStepped || trail->SlashFrom(index);
            return true;
        }
    }
    return false;
}

void TCorvidXML::KeepTrail() const
{
    if (FSteps.size() < TrailSteps) {
        return;
    }
    auto trail = std::make_shared<TScanTrail>();
    trail->Spaces.reserve(FSteps.size());
    trail->Values.reserve(FSteps.size());
    trail->LastSlash = FSteps.size();
    for (std::size_t k = 0; k < FSteps.size(); ++k) {
        const TTrailStep& step = FSteps[k];
        trail->Spaces.push_back(step.Space);
        trail->Values.push_back(step.Value);
        if (step.Slash) {
            trail->LastSlash = k;
        }
        if (step.HasValue) {
            const std::u16string name =
                Lowered(Slice(step.NameStart, static_cast<std::ptrdiff_t>(step.NameLength)));
            trail->StepsByName[name].Steps.push_back(k);
        }
    }
    FSteps.clear();
    if (FTrails.size() == KeptTrails) {
        FTrails.erase(FTrails.begin());
    }
    FTrails.push_back(std::move(trail));
}

const TCorvidXML::TRawValue* TCorvidXML::Lookup(const std::u16string& lowerName) const
{
    EnsureScanned();
    const auto found = FAttributes.find(lowerName);
    if (found != FAttributes.end()) {
        return &found->second;
    }
    return FTrail ? FTrail->Find(lowerName, FTrailStart) : nullptr;
}

std::u16string TCorvidXML::GetAttribute(std::u16string_view name) const
{
    std::u16string value;
    TryGetAttribute(name, value);
    return value;
}

bool TCorvidXML::TryGetAttribute(std::u16string_view name, std::u16string& value) const
{
    const TRawValue* found = Lookup(Lowered(name));
    if (found == nullptr) {
        return false;
    }
    value = Decoded(*found);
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
    if (FTrail) {
        for (const auto& [name, named] : FTrail->StepsByName) {
            if (named.Steps.back() >= FTrailStart && !FAttributes.contains(name)) {
                names.push_back(name);
            }
        }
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
            result += DecodeCharacterReferences(
                Slice(pieceStart, static_cast<std::ptrdiff_t>(FPosition - pieceStart)));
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
    return TBookmark{FPosition,   FDone,  FCurrentTag, SelfClosing(),
                     FAttributes, FTrail, FTrailStart, FTagPosition};
}

void TCorvidXML::Restore(const TBookmark& bookmark)
{
    FPosition = bookmark.Position;
    FDone = bookmark.Done;
    FCurrentTag = bookmark.CurrentTag;
    FSlashStepped = bookmark.SelfClosing;
    FAttributes = bookmark.Attributes;
    FTrail = bookmark.Trail;
    FTrailStart = bookmark.TrailStart;
    FTagPosition = bookmark.TagPosition;
    FScanned = true;
}

}  // namespace pictorel
