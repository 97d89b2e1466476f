// Cutting a text into a list of items.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pictorel {

// Splits at commas (and spaces when asked), keeping quoted runs and
// parenthesised groups together; quote characters are dropped, every item
// is trimmed of U+0000..U+0020. The split happens in the constructor.
class ItemSplitter {
public:
    ItemSplitter(std::u16string_view text, bool splitAtSpaces);

    std::vector<std::u16string> values;
};

}  // namespace pictorel
