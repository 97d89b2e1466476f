// The colour emoji font as one more file of the pack.
#pragma once

#include <vector>

#include "pack/PackFormats.h"

namespace pictorel {

// The colour emoji font of the pack's pictures (taken from `pictures`),
// each glyph answering to its entry's text, as written and without U+FE0F,
// named fontFileName() of the column; no file when it could take no
// picture. `leftOut` gets the entries whose picture it could not take.
std::vector<IndexFile> renderColourFont(const std::vector<PackEntry>& entries, const PackMeta& meta,
                                        const PackPictures& pictures,
                                        std::vector<const PackEntry*>& leftOut);

}  // namespace pictorel
