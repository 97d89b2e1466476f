// Choosing vendor columns by what a user types: an index, a title, or the
// name of the vendor behind a title ("Google" for the column "Goog").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"

namespace pictorel {

// No column, or more than one, fits a word; what() names the word, the
// nearest title when one is near, and every valid title.
class VendorChoiceError : public PictorelError {
public:
    using PictorelError::PictorelError;
};

// The vendor a chart's column title stands for ("Twitter" for "Twtr"), case
// of A-Z ignored; empty for a title the table does not know.
std::string_view vendorName(std::string_view title);

// The title with its vendor's name where known: "Twtr (Twitter)", "Xyz".
std::string titleWithVendorName(std::string_view title);

// The index of the column that `word` (UTF-8) names among `titles`:
// - decimal digits: that index, leading zeros allowed;
// - else the title equal to the word; failing that, the one title equal to
//   it when the case of A-Z is ignored;
// - else the one title whose vendor's name (or another name of the same
//   vendor: "Microsoft" and "Windows" for "Wind") equals the word, case
//   ignored as before.
// Throws VendorChoiceError when nothing or several titles fit; a word one
// or two typing slips away from a title or name gets "Meinten Sie ...?".
std::size_t chooseVendor(std::string_view word, const std::vector<std::u16string>& titles);

// The columns of every word in the order given, each column once.
std::vector<std::size_t> chooseVendors(const std::vector<std::string>& words,
                                       const std::vector<std::u16string>& titles);

}  // namespace pictorel
