// What a walk over a chart's rows reads and what it does with the pictures.
#pragma once

#include "pack/PackFormats.h"
#include "pack/PackProgress.h"
#include "pack/SkinTones.h"
#include "pack/detail/ConversionJob.h"

namespace pictorel {

struct WalkOptions {
    bool ucs4 = false;
    SkinTones skinTones = SkinTones::All;
    // Read the short name cells and the section rows.
    bool readNames = false;
    // Convert pictures (on worker threads) rather than keep their bytes.
    bool convert = false;
    ConversionPlan conversion;
    unsigned workers = 1;
    // Write the pictures on a thread of their own (when not converting).
    bool writeBehind = false;
    const PackProgressCallback* progress = nullptr;
    // emoticons.txt is written: its unescaped lines take no quote or line break.
    bool plainLines = true;
    // Name the rows behind the report's counts (implies readNames).
    bool listRows = false;
    // The index files to come: the pictures they carry are kept
    // (carriesPicture()) in their column's `pictures`.
    PackFormatSet formats;
};

}  // namespace pictorel
