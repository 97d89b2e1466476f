// Building packs from one or more charts: several vendor columns in one walk
// of the rows, the chat formats' index files, chat-sized pictures, and a
// report of what was written and what was left out.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "pack/Chart.h"
#include "pack/PackFormats.h"
#include "pack/PackProgress.h"
#include "pack/PackReport.h"
#include "pack/SkinTones.h"
#include "picture/PictureConversion.h"

namespace pictorel {

// One vendor column to write and the folder it goes to. The folder must
// exist; the engine creates only the size subfolders inside it.
struct ColumnRequest {
    std::size_t index = 0;
    std::filesystem::path folder;
    // Refuse a folder that is itself a symbolic link: set for folders the
    // program made inside the one the user chose.
    bool refuseFolderLink = false;
};

struct PackRequest {
    std::vector<ColumnRequest> columns;
    // Keep emoji whose code points need surrogate pairs too (mode UCS-4).
    bool ucs4 = false;
    // The index files beside the pictures; an empty set writes pictures only.
    PackFormatSet formats = {PackFormat::Emoticons};
    // Shortcodes and texts without U+FE0F as further texts, where a format can hold them.
    bool aliases = false;
    SkinTones skinTones = SkinTones::All;
    // Longer sides, each minPictureSize … maxPictureSize. One size: the pack
    // in the column folder; several: one subfolder per size ("16", "32", …),
    // each with the whole pack (a size folder that is a link is refused).
    // Empty: the pictures' own size.
    std::vector<int> sizes;
    // Pictures that are not PNG become PNG (implied by a size, and by any
    // index file but emoticons.txt: declaresPng()).
    bool png = false;
    // How pictures are scaled to the sizes.
    PictureFilter filter = defaultPictureFilter;
    // Name, description, author, version and created for the index files;
    // columnTitle and folder are filled in per column (name too, when empty).
    PackMeta meta;
    // Threads converting pictures when sizes or png are asked for; 0 for
    // the machine's hardware concurrency.
    unsigned workers = 0;
    // Told at every row how far the walk has come; may be empty.
    PackProgressCallback progress;
    // Name the rows behind the report's counts (ColumnReport's row lists).
    bool listRows = false;
    // Remove the files in the column's folders that are named like pictures
    // but were not written by this export (an earlier export's); without it
    // they are only counted in a note. Nothing else is ever removed.
    bool prune = false;
    // A column beyond the first chart's titles is written instead of refused:
    // no row has a picture there, so its pack is the index files alone (the
    // window's export has always done so).
    bool columnsBeyondTitles = false;
};

// Walks the rows of every chart once, in order, writing every requested
// column's pictures, then each column's index files. The first chart's
// titles choose the columns; a later chart with other titles is refused
// before anything is written. A picture name that two rows share is one
// file, holding the later row's picture; emoticons.txt keeps a line for each
// row, as the window always wrote it, and the other index files name the
// file once, with the first row's entry. A picture that
// cannot be converted is reported and left out; the export goes on. A walk
// keeps every folder it writes into open, as many as the process may open
// (openFileLimit()) less room for the files in flight: more columns (times
// sizes) are written in further walks of the rows. A file whose name a
// folder or special file has taken is reported and left out too.
// Throws PictorelError (German) when a request is invalid or a file cannot
// be written; files written until then stay.
PackReport writePack(std::span<Chart> charts, const PackRequest& request);

}  // namespace pictorel
