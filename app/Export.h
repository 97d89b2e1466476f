// Writing the emoji pack: one PNG per emoji of a vendor column and "emoticons.txt".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "markup/CorvidXML.h"

namespace pictorel {

inline constexpr char MappingFileName[] = "emoticons.txt";
inline constexpr char OutputFolderName[] = "emoticons";

struct TExportSettings {
    // Item index of the vendor list: 0 for the first title, -1 for none.
    std::int32_t ColumnIndex = -1;
    // Keep emoji whose code points need surrogate pairs too.
    bool Ucs4 = false;
    // Must exist; the export never creates it.
    std::filesystem::path OutputFolder;
    // The chart the tokenizer was meant to read; named when there is none.
    std::filesystem::path ChartFile;
};

// Walks the emoji rows from `rowsStart` (where discovery left the tokenizer)
// to the first "/table" or the end, writing each chosen picture and then the
// mapping file. Every file is written whole or not at all. Throws
// EPictorelError with the program's German message on any failure.
// Returns the number of pictures written.
std::size_t ExportEmojiPack(TCorvidXML* parser, const TCorvidXML::TBookmark& rowsStart,
                            const TExportSettings& settings);

// "emoticons" beside the running program's own file.
std::filesystem::path DefaultOutputFolder();

}  // namespace pictorel
