// "emoji.json": the pack described for programs of one's own.
#pragma once

#include <string>
#include <vector>

#include "pack/PackFormats.h"

namespace pictorel {

// "emoji.json": an array with one object per picture (file, text, codePoints
// as hexadecimal strings, shortName and shortcode or null without a name,
// aliases as aliasesFor() gives them, group, subgroup, column). A picture
// whose file name or text is not UTF-8 is left out; other values have such
// bytes replaced by U+FFFD.
std::string renderEmojiJson(const std::vector<PackEntry>& entries, const PackMeta& meta,
                            bool withAliases);

}  // namespace pictorel
