#include "pack/Chart.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "text/Encoding.h"

namespace pictorel {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(std::string_view text, std::string_view start)
{
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(),
                      [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && startsWithIgnoringCase(a, b);
}

std::string quotedList(const std::vector<std::string>& titles,
                       const std::vector<std::size_t>& which)
{
    std::string list;
    for (const std::size_t k : which) {
        list += (list.empty() ? "\"" : ", \"") + titles[k] + "\"";
    }
    return list;
}

std::vector<std::size_t> everyIndex(std::size_t count)
{
    std::vector<std::size_t> all(count);
    for (std::size_t k = 0; k < count; ++k) {
        all[k] = k;
    }
    return all;
}

std::size_t chooseByIndex(std::string_view word, std::size_t count)
{
    const std::size_t first = std::min(word.find_first_not_of('0'), word.size() - 1);
    std::uint64_t index = 0;
    // A number beyond 64 bits is beyond every column count too.
    const bool fits =
        std::from_chars(word.data() + first, word.data() + word.size(), index).ec == std::errc();
    if (fits && index < count) {
        return static_cast<std::size_t>(index);
    }
    throw VendorChoiceError("Herstellerspalte " + std::string(word) +
                            " gibt es nicht; die Tabelle hat " +
                            (count == 1 ? "1 Herstellerspalte (0)."
                                        : std::to_string(count) + " Herstellerspalten (0 bis " +
                                              std::to_string(count - 1) + ")."));
}

// The indexes of the titles that `fits` accepts, in order.
template <typename Fits>
std::vector<std::size_t> titlesThat(const std::vector<std::string>& titles, Fits fits)
{
    std::vector<std::size_t> found;
    for (std::size_t k = 0; k < titles.size(); ++k) {
        if (fits(titles[k])) {
            found.push_back(k);
        }
    }
    return found;
}

}  // namespace

std::size_t chooseVendor(std::string_view word, const std::vector<std::u16string>& titles)
{
    if (!word.empty() && word.find_first_not_of("0123456789") == word.npos) {
        return chooseByIndex(word, titles.size());
    }
    std::vector<std::string> names;
    names.reserve(titles.size());
    for (const std::u16string& title : titles) {
        names.push_back(utf16ToUtf8(title));
    }
    const auto exact = std::find(names.begin(), names.end(), word);
    if (exact != names.end()) {
        return static_cast<std::size_t>(exact - names.begin());
    }
    std::vector<std::size_t> found = titlesThat(
        names, [word](const std::string& name) { return equalIgnoringCase(name, word); });
    if (found.empty()) {
        found = titlesThat(names, [word](const std::string& name) {
            return !name.empty() && startsWithIgnoringCase(word, name);
        });
    }
    if (found.size() == 1) {
        return found.front();
    }
    const std::string valid = "Gültig sind: " + quotedList(names, everyIndex(names.size())) + ".";
    if (found.empty()) {
        throw VendorChoiceError("Herstellerspalte \"" + std::string(word) + "\" gibt es nicht. " +
                                valid);
    }
    throw VendorChoiceError("Herstellerspalte \"" + std::string(word) + "\" ist nicht eindeutig (" +
                            quotedList(names, found) + "). " + valid);
}

std::vector<std::size_t> chooseVendors(const std::vector<std::string>& words,
                                       const std::vector<std::u16string>& titles)
{
    std::vector<std::size_t> chosen;
    for (const std::string& word : words) {
        const std::size_t index = chooseVendor(word, titles);
        if (std::find(chosen.begin(), chosen.end(), index) == chosen.end()) {
            chosen.push_back(index);
        }
    }
    return chosen;
}

}  // namespace pictorel
