// Psi's emoticon set: "icondef.xml".
#pragma once

#include <string>
#include <vector>

#include "pack/PackFormats.h"

namespace pictorel {

// Psi's "icondef.xml". A text or file name holding a character that XML 1.0
// forbids, or that is not UTF-8, is left out; in the meta data such
// characters are dropped, and a field left empty is not written; name and
// description get a WORD JOINER (U+2060) after each '<' and '&', so that
// Psi's details window does not read them as markup. Every picture is
// declared "image/png".
std::string renderPsiIcondef(const std::vector<PackEntry>& entries, const PackMeta& meta,
                             bool withAliases);

}  // namespace pictorel
