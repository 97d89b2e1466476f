// Adium's emoticon set: "Emoticons.plist".
#pragma once

#include <string>
#include <vector>

#include "pack/PackFormats.h"

namespace pictorel {

// Adium's "Emoticons.plist", an XML property list: "Equivalents" holds the
// texts, "Name" the CLDR short name (the first text without one). A text or
// file name holding a character that XML 1.0 forbids, or that is not UTF-8,
// is left out.
std::string renderAdiumPlist(const std::vector<PackEntry>& entries, const PackMeta& meta,
                             bool withAliases);

}  // namespace pictorel
