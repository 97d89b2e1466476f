// emoticons.txt, the mapping file the window has always written.
#pragma once

#include <string>
#include <vector>

#include "pack/PackEntry.h"

namespace pictorel {

// The lines `FILE = "ALIAS"` (CRLF-ended) that bind each picture to its
// aliases in emoticons.txt, to be added after the file's own lines. An
// alias holding '"', CR or LF, or one that is another picture's text or an
// earlier alias, is left out.
std::string renderEmoticonsAliasLines(const std::vector<PackEntry>& entries);

// The whole emoticons.txt: a UTF-8 byte order mark, then `FILE = "TEXT"`
// (CRLF-ended) for every entry in order, repeated file names included. With
// `withAliases`, the alias lines renderEmoticonsAliasLines() gives for a
// picture follow its own line.
std::string renderEmoticonsFile(const std::vector<PackEntry>& entries, bool withAliases);

}  // namespace pictorel
