// One picture of a pack and what the index files say about it.
#pragma once

#include <string>
#include <vector>

namespace pictorel {

struct PackEntry {
    // The picture's file name in its column folder, e.g. "1f600.png" (UTF-8).
    std::string fileName;
    // The emoji text (UTF-8).
    std::string text;
    // The code points the row's anchor names.
    std::vector<char32_t> codePoints;
    // The row's CLDR short name (UTF-8); empty when the row has no name cell.
    std::string shortName;
    // The typed name derived from the short name, e.g. "grinning_face"; empty without a name.
    std::string shortcode;
    // The chart section and subsection the row stands in, e.g. "Smileys & Emotion", "face-smiling".
    std::string group;
    std::string subgroup;
};

}  // namespace pictorel
