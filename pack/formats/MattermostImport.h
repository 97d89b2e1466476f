// Mattermost's bulk import: the emoji lines and the archive that carries them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pack/PackFormats.h"

namespace pictorel {

// Mattermost's bulk import file: a version line, then one emoji line per
// picture, named as mattermostEmojiNames() gives, its image the file name,
// which Mattermost looks up in the import ZIP's "data/" folder. Mattermost
// has a single name per emoji, so there are no aliases. A picture whose
// file name is not UTF-8 is left out.
std::string renderMattermostImport(const std::vector<PackEntry>& entries, const PackMeta& meta);

// The pictures Mattermost takes (distinct, UTF-8 file names), each named
// "<column>_<shortcode>" (the file name's stem without a shortcode) in a-z,
// 0-9, '_' and '-', at most mattermostNameLimit characters, unique. A longer
// name keeps its skin tones and loses the words before them; a name taken
// already gets "_2", "_3" and so on, counted per name.
std::vector<std::pair<const PackEntry*, std::string>> mattermostEmojiNames(
    const std::vector<PackEntry>& entries, std::string_view columnTitle);

inline constexpr std::size_t mattermostNameLimit = 64;

// The import ZIP "mattermost.zip": "import.jsonl" (renderMattermostImport())
// at its root, every picture it names once under "data/", its bytes taken
// from `pictures`. Throws PictorelError (German) when a picture is missing
// there or the archive cannot be made.
std::string renderMattermostZip(const std::vector<PackEntry>& entries, const PackMeta& meta,
                                const PackPictures& pictures);

}  // namespace pictorel
