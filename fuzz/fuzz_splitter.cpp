// TStyleSplitter: nothing lost or invented, items trimmed, and without quotes
// or parentheses a plain split at the separators.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "text/CorvidSVGHelpers.h"

using namespace pictorel;

namespace {

bool IsBlank(char16_t unit) { return unit <= 0x20; }

bool IsSeparator(char16_t unit, bool splitAtSpaces)
{
    return unit == u',' || (splitAtSpaces && unit == u' ');
}

// Units that neither a split, nor a dropped quote character, nor a trim removes.
std::u16string Kept(std::u16string_view text)
{
    std::u16string kept;
    for (char16_t unit : text) {
        if (!IsBlank(unit) && unit != u',' && unit != u'"' && unit != u'\'') {
            kept += unit;
        }
    }
    return kept;
}

std::u16string Trimmed(std::u16string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return std::u16string(text.substr(first, last - first));
}

std::vector<std::u16string> PlainSplit(std::u16string_view text, bool splitAtSpaces)
{
    std::vector<std::u16string> items;
    std::u16string piece;
    for (char16_t unit : text) {
        if (IsSeparator(unit, splitAtSpaces)) {
            if (!piece.empty())
                items.push_back(Trimmed(piece));
            piece.clear();
        } else {
            piece += unit;
        }
    }
    if (!piece.empty())
        items.push_back(Trimmed(piece));
    return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput input(data, size);
    const std::uint8_t option = input.TakeByte();
    const bool splitAtSpaces = option & 1;
    const std::u16string text = input.RestAsText(option >> 1);

    const TStyleSplitter splitter(text, splitAtSpaces);
    const std::vector<std::u16string>& items = splitter.Values;

    FUZZ_CHECK(items.size() <= text.size());
    std::u16string joined;
    for (const std::u16string& item : items) {
        FUZZ_CHECK(item.empty() || (!IsBlank(item.front()) && !IsBlank(item.back())));
        joined += item;
    }
    FUZZ_CHECK(Kept(joined) == Kept(text));

    if (text.find_first_of(u"\"'()") == std::u16string::npos) {
        FUZZ_CHECK(items == PlainSplit(text, splitAtSpaces));
        for (const std::u16string& item : items) {
            FUZZ_CHECK(item.find(u',') == std::u16string::npos);
            FUZZ_CHECK(!splitAtSpaces || item.find(u' ') == std::u16string::npos);
        }
    }
    return 0;
}
