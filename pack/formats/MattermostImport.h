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
// has a single name per emoji, so there are no aliases. A picture
// mattermostTakes() refuses is left out.
std::string renderMattermostImport(const std::vector<PackEntry>& entries, const PackMeta& meta);

// Whether Mattermost's archive can hold the picture: a UTF-8 file name
// without control characters, which the ZIP library refuses.
bool mattermostTakes(std::string_view fileName);

// The distinct pictures with a UTF-8 file name that mattermostTakes()
// refuses, for the report.
std::vector<const PackEntry*> mattermostLeftOut(const std::vector<PackEntry>& entries);

// The pictures Mattermost takes (distinct, mattermostTakes()), each named
// "<column>_<shortcode>" (the file name's stem without a shortcode) in a-z,
// 0-9, '_' and '-', at most mattermostNameLimit characters, unique. A longer
// name loses its last words, cut between words; one with skin tones keeps
// them whole and loses words before them, as many as its longest tone
// variant would, so that the variants of one emoji read alike. A name taken
// already gets "_2", "_3" and so on. `candidatesTried`, when given, is set
// to the number of names looked at.
std::vector<std::pair<const PackEntry*, std::string>> mattermostEmojiNames(
    const std::vector<PackEntry>& entries, std::string_view columnTitle,
    std::size_t* candidatesTried = nullptr);

inline constexpr std::size_t mattermostNameLimit = 64;

// The import ZIP "mattermost.zip": "import.jsonl" (renderMattermostImport())
// at its root, every picture it names once under "data/", its bytes taken
// from `pictures`. Throws PictorelError (German) when a picture is missing
// there or the archive cannot be made.
std::string renderMattermostZip(const std::vector<PackEntry>& entries, const PackMeta& meta,
                                const PackPictures& pictures);

}  // namespace pictorel
