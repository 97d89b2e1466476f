/*
 * Splits a list text into items at commas, and also at spaces when asked, but not inside quotes or
 * an open parenthesis. Quote marks that open or close a span are dropped, and each item is trimmed
 * afterwards. For example "a, 'b,c'" gives "a" and "b,c".
 */
#include "text/CorvidSVGHelpers.h"

namespace pictorel {

namespace {

enum class TQuoting { Outside, SingleQuotes, DoubleQuotes, Parentheses };

// Cuts U+0000..U+0020 from both ends; other blanks stay.
void Trim(std::u16string& item)
{
    std::size_t first = 0;
    while (first < item.size() && item[first] <= u' ') {
        ++first;
    }
    std::size_t last = item.size();
    while (last > first && item[last - 1] <= u' ') {
        --last;
    }
    // The end is erased first so that `first` still indexes the same unit.
    item.erase(last);
    item.erase(0, first);
}

}  // namespace

TStyleSplitter::TStyleSplitter(std::u16string_view text, bool SplitAtSpaces)
{
    TQuoting quoting = TQuoting::Outside;
    bool itemOpen = false;
    for (const char16_t c : text) {
        const bool separator = c == u',' || (c == u' ' && SplitAtSpaces);
        // A run of separators opens no item, so ",," gives none.
        if (separator && quoting == TQuoting::Outside) {
            itemOpen = false;
            continue;
        }
        // Opened before the quote check, so a dropped quote still starts an item.
        if (!itemOpen) {
            Values.emplace_back();
            itemOpen = true;
        }
        std::u16string& item = Values.back();
        switch (c) {
            case u'"':
            case u'\'': {
                const TQuoting own = c == u'"' ? TQuoting::DoubleQuotes : TQuoting::SingleQuotes;
                if (quoting == TQuoting::Outside) {
                    quoting = own;
                } else if (quoting == own) {
                    quoting = TQuoting::Outside;
                } else {
                    // A quote of the other kind, or any quote inside parentheses, stays as text.
                    item += c;
                }
                break;
            }
            case u'(':
                // Inside quotes a '(' is plain text. Nesting is not counted, so the first ')' ends
                // the span.
                if (quoting == TQuoting::Outside) {
                    quoting = TQuoting::Parentheses;
                }
                item += c;
                break;
            case u')':
                if (quoting == TQuoting::Parentheses) {
                    quoting = TQuoting::Outside;
                }
                // With spaces as separators a ')' ends its item, even inside quotes.
                if (SplitAtSpaces) {
                    itemOpen = false;
                }
                item += c;
                break;
            default:
                item += c;
                break;
        }
    }
    for (std::u16string& item : Values) {
        Trim(item);
    }
}

}  // namespace pictorel
