// The engine behind writePack() and exportEmojiPack().
#pragma once

#include <span>

#include "pack/PackEngine.h"

namespace pictorel {

// Writes the pack of a request taken as checked: every chart is loaded and
// has the first one's titles, and the sizes are in range. A column index
// beyond the titles finds no picture: its pack has index files only.
// Throws PictorelError as writePack() does; out of memory too, naming the
// picture being made or else the chart being read.
PackReport buildPack(std::span<Chart> charts, const PackRequest& request);

}  // namespace pictorel
