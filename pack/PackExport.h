// Writing the emoji pack: one PNG per emoji of a vendor column and "emoticons.txt".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "markup/HtmlTokenizer.h"
#include "pack/PackProgress.h"

namespace pictorel {

struct ColumnReport;

inline constexpr char mappingFileName[] = "emoticons.txt";
inline constexpr char outputFolderName[] = "emoticons";

struct ExportSettings {
    // Item index of the vendor list: 0 for the first title, -1 for none.
    std::int32_t columnIndex = -1;
    // Keep emoji whose code points need surrogate pairs too.
    bool ucs4 = false;
    // Must exist; the export never creates it.
    std::filesystem::path outputFolder;
    // The chart the tokenizer was meant to read; named when there is none.
    std::filesystem::path chartFile;
    // Refuse an output folder that is itself a symbolic link: set for the
    // folders the program makes inside the one the user chose.
    bool refuseFolderLink = false;
    // Told at every row how far the walk has come; may be empty.
    PackProgressCallback progress;
};

// Walks the emoji rows from `rowsStart` (where discovery left the tokenizer)
// to the first "/table" or the end, writing each chosen picture and then the
// mapping file. Every file is written whole or not at all. Throws
// PictorelError with the program's German message on any failure.
// Returns the number of pictures written; `report`, when given, receives
// that and what the export left out.
std::size_t exportEmojiPack(HtmlTokenizer* parser, const HtmlTokenizer::Bookmark& rowsStart,
                            const ExportSettings& settings, ColumnReport* report = nullptr);

// "emoticons" beside the running program's own file.
std::filesystem::path defaultOutputFolder();

}  // namespace pictorel
