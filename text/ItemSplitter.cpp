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

}  // namespace

ItemSplitter::ItemSplitter(std::u16string_view text, bool splitAtSpaces)
{
    Quoting quoting = Quoting::Outside;
    bool itemOpen = false;
    for (const char16_t c : text) {
        const bool separator = c == u',' || (c == u' ' && splitAtSpaces);
        if (separator && quoting == Quoting::Outside) {
            itemOpen = false;
            continue;
        }
        // Opened before the quote check, so a dropped quote still starts an item.
        if (!itemOpen) {
            values.emplace_back();
            itemOpen = true;
        }
        std::u16string& item = values.back();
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
                if (splitAtSpaces) {
                    itemOpen = false;
                }
                item += c;
                break;
            default:
                item += c;
                break;
        }
    }
    for (std::u16string& item : values) {
        trim(item);
    }
}

}  // namespace pictorel
