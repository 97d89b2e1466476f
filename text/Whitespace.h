// Collapsing whitespace the way the tokenizer reads a document.
#pragma once

#include <string>
#include <string_view>

#include "text/Utf16Scan.h"

namespace pictorel {

// The text with TAB, LF, CR and SPACE runs collapsed: leading whitespace
// vanishes, every later run becomes one SPACE.
inline std::u16string collapseWhitespace(std::u16string_view text)
{
    std::u16string result(text.size(), u'\0');
    bool lastOrdinary = false;
    result.resize(collapseWhitespace(text.data(), text.size(), result.data(), lastOrdinary));
    return result;
}

}  // namespace pictorel
