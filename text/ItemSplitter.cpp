#include "text/ItemSplitter.h"

namespace pictorel {

namespace {

enum class Quoting { Outside, SingleQuotes, DoubleQuotes, Parentheses };

// Cuts U+0000..U+0020 from both ends; other blanks stay.
void trim(std::u16string& item)
{
    std::size_t first = 0;
    while (first < item.size() && item[first] <= u' ') {
        ++first;
    }
    std::size_t last = item.size();
    while (last > first && item[last - 1] <= u' ') {
        --last;
    }
    item.erase(last);
    item.erase(0, first);
}

// Separators, quotes and parentheses; every other unit only joins its item.
bool mayChangeState(char16_t c)
{
    return c == u',' || c == u' ' || c == u'"' || c == u'\'' || c == u'(' || c == u')';
}

}  // namespace

std::vector<std::u16string> splitItems(std::u16string_view text, bool atSpaces)
{
    std::vector<std::u16string> items;
    Quoting quoting = Quoting::Outside;
    bool itemOpen = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i++];
        const bool separator = c == u',' || (c == u' ' && atSpaces);
        if (separator && quoting == Quoting::Outside) {
            itemOpen = false;
            continue;
        }
        // Opened before the quote check, so a dropped quote still starts an item.
        if (!itemOpen) {
            items.emplace_back();
            itemOpen = true;
        }
        std::u16string& item = items.back();
        switch (c) {
            case u'"':
            case u'\'': {
                const Quoting own = c == u'"' ? Quoting::DoubleQuotes : Quoting::SingleQuotes;
                if (quoting == Quoting::Outside) {
                    quoting = own;
                } else if (quoting == own) {
                    quoting = Quoting::Outside;
                } else {
                    item += c;
                }
                break;
            }
            case u'(':
                if (quoting == Quoting::Outside) {
                    quoting = Quoting::Parentheses;
                }
                item += c;
                break;
            case u')':
                if (quoting == Quoting::Parentheses) {
                    quoting = Quoting::Outside;
                }
                // With spaces as separators a ')' ends its item, even inside quotes.
                if (atSpaces) {
                    itemOpen = false;
                }
                item += c;
                break;
            default: {
                // The units up to the next one that could change anything go in whole.
                const std::size_t start = i - 1;
                while (i < text.size() && !mayChangeState(text[i])) {
                    ++i;
                }
                item.append(text.substr(start, i - start));
                break;
            }
        }
    }
    for (std::u16string& item : items) {
        trim(item);
    }
    return items;
}

}  // namespace pictorel
