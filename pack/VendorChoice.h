// Choosing vendor columns by what a user types: an index, a title, or a word
// that a title abbreviates ("Google" for the column "Goog").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"

namespace pictorel {

// No column, or more than one, fits a word; what() names the word and every
// valid title.
class VendorChoiceError : public PictorelError {
public:
    using PictorelError::PictorelError;
};

// The index of the column that `word` (UTF-8) names among `titles`:
// - decimal digits: that index, leading zeros allowed;
// - else the title equal to the word; failing that, the one title equal to
//   it when the case of A-Z is ignored;
// - else the one non-empty title that the word starts with, case ignored
//   as before ("apple" for "Appl").
// Throws VendorChoiceError when nothing or several titles fit.
std::size_t chooseVendor(std::string_view word, const std::vector<std::u16string>& titles);

// The columns of every word in the order given, each column once.
std::vector<std::size_t> chooseVendors(const std::vector<std::string>& words,
                                       const std::vector<std::u16string>& titles);

}  // namespace pictorel
