// Pictures an earlier export left in a pack's folders: exporting again into
// the same folder in another mode writes fewer pictures and would leave the
// rest beside the new index files.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/OutputFile.h"

namespace pictorel {

// Whether `name` is named as the export names pictures: code points in
// lower-case hexadecimal joined by '_', then ".png" ("1f600.png",
// "1f469_200d_1f4bb.png"). A file of one's own named so ("cafe.png") is
// taken for a picture too.
bool isPictureName(std::string_view name);

// Counts the plain files in `folders` named like pictures that the export
// did not write (`written` holds the written names by fileNameKey) and, with
// `prune`, removes them; nothing else is ever touched, neither other files
// nor links nor folders. A folder listed on opening is not read again: the
// files from before are those it had then. Adds a German note saying how many there are, or
// were removed, when there are any.
void noteOtherPictures(std::span<const std::unique_ptr<OutputFolder>> folders,
                       const std::unordered_map<std::string, std::string>& written, bool prune,
                       std::vector<std::string>& notes);

}  // namespace pictorel
