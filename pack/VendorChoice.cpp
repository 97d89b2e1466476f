/*
 * Turns a word a user types into the index of a vendor column among a chart's titles. Digits
 * select by index; other words are tried as the exact title, then as a title with A-Z case
 * ignored, then as any name the vendors table gives for a title. If no column or several fit,
 * VendorChoiceError is thrown. Its text comes from the Messages helpers and lists every title with
 * its vendor name, plus a suggestion found by edit distance when a title or name is close.
 * chooseVendors applies this to each word and keeps each column once.
 */
#include "pack/Chart.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "pack/Messages.h"
#include "text/Encoding.h"

namespace pictorel {

namespace {

// The vendors behind the titles that Unicode's charts have used, with the
// other names a user may know them by. The first name is the one shown.
struct Vendor {
    std::string_view title;
    // Slots a vendor doesn't use stay empty; every reader of this array skips empty names.
    std::array<std::string_view, 3> names;
};

// Because "Joy" and "One" share the names JoyPixels and EmojiOne, the word "EmojiOne" makes
// chooseVendor report an ambiguity when a chart has both columns.
constexpr Vendor vendors[] = {
    {"Appl", {"Apple"}},
    {"Goog", {"Google"}},
    {"FB", {"Facebook", "Meta"}},
    {"FBM", {"Facebook Messenger", "Messenger"}},
    {"Wind", {"Microsoft", "Windows"}},
    {"Twtr", {"Twitter", "Twemoji"}},
    {"Joy", {"JoyPixels", "EmojiOne"}},
    {"One", {"EmojiOne", "JoyPixels"}},
    {"Sams", {"Samsung"}},
    {"GMail", {"Gmail"}},
    {"SB", {"SoftBank"}},
    {"DCM", {"NTT Docomo", "Docomo"}},
    {"KDDI", {"KDDI", "au"}},
};

// Changes only A-Z, so bytes of multi-byte UTF-8 sequences compare unchanged.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this three-iterator std::equal reads b only as far as
    // a's length.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

// Linear search with case ignored; returns null for a title the table lacks.
const Vendor* findVendor(std::string_view title)
{
    const auto* found =
        std::find_if(std::begin(vendors), std::end(vendors),
                     [title](const Vendor& v) { return equalIgnoringCase(v.title, title); });
    return found == std::end(vendors) ? nullptr : found;
}

// Edits (insert, delete, replace, swap two neighbours) from one word to the
// other, case of A-Z ignored.
std::size_t typingDistance(std::string_view a, std::string_view b)
{
    // d[i][j] holds the distance between the first i characters of a and the first j of b, so time
    // and memory grow as |a|·|b|.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        for (std::size_t j = 0; j <= b.size(); ++j) {
            if (i == 0 || j == 0) {
                // Against an empty prefix, the distance is the length of the other prefix.
                d[i][j] = i + j;
                continue;
            }
            const bool same = lowerAscii(a[i - 1]) == lowerAscii(b[j - 1]);
            d[i][j] =
                std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
            // Two swapped neighbours count as one edit: a="Goog", b="Gogo" gives d[4][4] =
            // d[2][2]+1 = 1.
            if (i > 1 && j > 1 && lowerAscii(a[i - 1]) == lowerAscii(b[j - 2]) &&
                lowerAscii(a[i - 2]) == lowerAscii(b[j - 1])) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// "Meinten Sie Goog (Google)? " for the title or name nearest the word, when
// it is at most one edit in three away; else empty.
std::string suggestion(std::string_view word, const std::vector<std::string>& titles)
{
    // Starting at the word's length means a candidate must take fewer edits than retyping the
    // word.
    std::size_t best = word.size();
    std::size_t bestColumn = titles.size();
    const auto consider = [&](std::string_view candidate, std::size_t column) {
        const std::size_t distance = typingDistance(word, candidate);
        // Strict < keeps the earlier column on ties. The ratio test lets "Gogle" reach "Google"
        // (distance 1, 3 ≤ 6) but not a distant short word.
        if (distance < best && 3 * distance <= std::max(word.size(), candidate.size())) {
            best = distance;
            bestColumn = column;
        }
    };
    for (std::size_t k = 0; k < titles.size(); ++k) {
        consider(titles[k], k);
        // A vendor name that is close points to the column of its title.
        if (const Vendor* vendor = findVendor(titles[k])) {
            for (const std::string_view name : vendor->names) {
                if (!name.empty()) {
                    consider(name, k);
                }
            }
        }
    }
    // bestColumn still equal to titles.size() means no candidate passed.
    return bestColumn == titles.size() ? std::string()
                                       : didYouMeanText(titleWithVendorName(titles[bestColumn]));
}

std::string quotedList(const std::vector<std::string>& titles,
                       const std::vector<std::size_t>& which)
{
    std::string list;
    for (const std::size_t k : which) {
        // For titles {"Appl","Xyz"} and which {0,1} this yields "Appl" (Apple), "Xyz" with each
        // title in quotes.
        const std::string_view name = vendorName(titles[k]);
        list += (list.empty() ? "\"" : ", \"") + titles[k] + "\"" +
                (name.empty() ? "" : " (" + std::string(name) + ")");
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
    // For an all-zero word find_first_not_of gives npos, and min() keeps the last '0' so "000"
    // parses as 0. The word is never empty here.
    const std::size_t first = std::min(word.find_first_not_of('0'), word.size() - 1);
    std::uint64_t index = 0;
    // A number beyond 64 bits is beyond every column count too.
    const bool fits =
        std::from_chars(word.data() + first, word.data() + word.size(), index).ec == std::errc();
    // With no columns, every index throws.
    if (fits && index < count) {
        return static_cast<std::size_t>(index);
    }
    throw VendorChoiceError(noVendorIndexText(word, count));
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

std::string_view vendorName(std::string_view title)
{
    const Vendor* vendor = findVendor(title);
    return vendor == nullptr ? std::string_view() : vendor->names.front();
}

std::string titleWithVendorName(std::string_view title)
{
    const std::string_view name = vendorName(title);
    return std::string(title) + (name.empty() ? "" : " (" + std::string(name) + ")");
}

std::size_t chooseVendor(std::string_view word, const std::vector<std::u16string>& titles)
{
    // A word of digits only always picks by index, even when a title is made of the same digits.
    if (!word.empty() && word.find_first_not_of("0123456789") == word.npos) {
        return chooseByIndex(word, titles.size());
    }
    std::vector<std::string> names;
    names.reserve(titles.size());
    for (const std::u16string& title : titles) {
        // Titles are converted once so that every test below compares UTF-8.
        names.push_back(utf16ToUtf8(title));
    }
    // An exact match wins even if another title differs from the word only in case.
    const auto exact = std::find(names.begin(), names.end(), word);
    if (exact != names.end()) {
        return static_cast<std::size_t>(exact - names.begin());
    }
    std::vector<std::size_t> found = titlesThat(
        names, [word](const std::string& name) { return equalIgnoringCase(name, word); });
    // Vendor names are tried only when no title matched with case ignored.
    if (found.empty()) {
        found = titlesThat(names, [word](const std::string& name) {
            const Vendor* vendor = findVendor(name);
            return vendor != nullptr && std::any_of(vendor->names.begin(), vendor->names.end(),
                                                    [word](std::string_view other) {
                                                        return !other.empty() &&
                                                               equalIgnoringCase(other, word);
                                                    });
        });
    }
    if (found.size() == 1) {
        return found.front();
    }
    // Built once because both error texts carry it.
    const std::string valid = validVendorsText(quotedList(names, everyIndex(names.size())));
    if (found.empty()) {
        throw VendorChoiceError(noVendorText(word, suggestion(word, names), valid));
    }
    throw VendorChoiceError(ambiguousVendorText(word, quotedList(names, found), valid));
}

std::vector<std::size_t> chooseVendors(const std::vector<std::string>& words,
                                       const std::vector<std::u16string>& titles)
{
    std::vector<std::size_t> chosen;
    for (const std::string& word : words) {
        const std::size_t index = chooseVendor(word, titles);
        // Linear search keeps the first occurrence and the given order; a repeated word or a
        // second word for the same column adds nothing.
        if (std::find(chosen.begin(), chosen.end(), index) == chosen.end()) {
            chosen.push_back(index);
        }
    }
    return chosen;
}

}  // namespace pictorel
