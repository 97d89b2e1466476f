// Cutting a text into a list of items.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pictorel {

// Splits at commas (and spaces when asked), keeping quoted runs and
// parenthesised groups together; quote characters are dropped, every item
// is trimmed of U+0000..U+0020.
std::vector<std::u16string> splitItems(std::u16string_view text, bool atSpaces);

}  // namespace pictorel
