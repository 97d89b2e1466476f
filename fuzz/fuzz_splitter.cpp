// splitItems: nothing lost or invented, items trimmed, and without quotes
// or parentheses a plain split at the separators.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "text/ItemSplitter.h"

using namespace pictorel;

namespace {

// Every unit up to and including SPACE counts as blank, so TAB, LF and U+0000 are trimmed as well,
// although only a comma or SPACE ever separates.
bool isBlank(char16_t unit) { return unit <= 0x20; }

bool isSeparator(char16_t unit, bool splitAtSpaces)
{
    // Commas always separate and SPACE only with the option bit, so "a b,c" gives two items
    // without it and three with it.
    return unit == u',' || (splitAtSpaces && unit == u' ');
}

// Units that neither a split, nor a dropped quote character, nor a trim removes.
std::u16string kept(std::u16string_view text)
{
    std::u16string kept;
    for (char16_t unit : text) {
        if (!isBlank(unit) && unit != u',' && unit != u'"' && unit != u'\'') {
            kept += unit;
        }
    }
    return kept;
}

// Blank units go from both ends; an all-blank piece gives an empty string rather than no item.
std::u16string trimmed(std::u16string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return std::u16string(text.substr(first, last - first));
}

std::vector<std::u16string> plainSplit(std::u16string_view text, bool splitAtSpaces)
{
    std::vector<std::u16string> items;
    std::u16string piece;
    for (char16_t unit : text) {
        if (isSeparator(unit, splitAtSpaces)) {
            // Only an empty piece is skipped, so ", ," gives one item: the piece " " is kept and
            // trimmed to "".
            if (!piece.empty())
                items.push_back(trimmed(piece));
            piece.clear();
        } else {
            piece += unit;
        }
    }
    if (!piece.empty())
        items.push_back(trimmed(piece));
    return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t option = input.takeByte();
    // The low bit picks space splitting; the other seven bits go to restAsText.
    const bool splitAtSpaces = option & 1;
    const std::u16string text = input.restAsText(option >> 1);

    const std::vector<std::u16string> items = splitItems(text, splitAtSpaces);

    FUZZ_CHECK(items.size() <= text.size());
    std::u16string joined;
    for (const std::u16string& item : items) {
        FUZZ_CHECK(item.empty() || (!isBlank(item.front()) && !isBlank(item.back())));
        joined += item;
    }
    // Only the units that survive splitting, quote removal and trimming are compared, so any other
    // unit lost, added or reordered shows here.
    FUZZ_CHECK(kept(joined) == kept(text));

    // With no quote or parenthesis there is nothing to group, so the result must match the
    // reference split exactly.
    if (text.find_first_of(u"\"'()") == std::u16string::npos) {
        FUZZ_CHECK(items == plainSplit(text, splitAtSpaces));
        for (const std::u16string& item : items) {
            FUZZ_CHECK(item.find(u',') == std::u16string::npos);
            FUZZ_CHECK(!splitAtSpaces || item.find(u' ') == std::u16string::npos);
        }
    }
    return 0;
}
