// The window's export: one PNG per emoji of a vendor column and "emoticons.txt".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "pack/PackEngine.h"
#include "pack/PackReport.h"

namespace pictorel {

inline constexpr char mappingFileName[] = "emoticons.txt";
inline constexpr char outputFolderName[] = "emoticons";

struct ExportSettings {
    // Item index of the vendor list: 0 for the first title, -1 for none.
    std::int32_t columnIndex = -1;
    // Keep emoji whose code points need surrogate pairs too.
    bool ucs4 = false;
    std::filesystem::path outputFolder;
    // Create the output folder when missing; else it must exist.
    bool createOutputFolder = false;
    // Refuse an output folder that is itself a symbolic link: set for the
    // folders the program makes inside the one the user chose.
    bool refuseFolderLink = false;
    // Told at every row how far the walk has come; may be empty.
    PackProgressCallback progress;
};

// The window's export: writePack() for one column with no option but the
// mode. Walks the emoji rows from where the header row ends to the first
// "/table" or the end, writing each chosen picture and then the mapping
// file; every export walks the same rows. A column beyond the chart's titles
// gives the mapping file alone. Every file is written whole or not at all.
// Throws PictorelError with the program's German message on any failure,
// also when the chart could not be read (no tokenizer) or no column is
// chosen. Returns the number of pictures written, repeated names included.
// A row that cannot be written is left out and the rest of the pack written;
// with `report` given, such rows are only listed there (the caller decides),
// without it the first one's reason is thrown once the pack is written.
std::size_t exportEmojiPack(Chart& chart, const ExportSettings& settings,
                            ColumnReport* report = nullptr);

// How a window's export on a thread of its own ended.
struct WindowExportEnd {
    ColumnReport report;
    // The message the window shows for the first row it could not write, or
    // for the failure that ended the export; empty when every row was written.
    std::string failure;
    // Ended by ExportStopped: the window asked it to stop.
    bool stopped = false;
};

// exportEmojiPack() with its report, for a window's export thread: throws
// nothing, whatever ended it is in the result.
WindowExportEnd runWindowExport(Chart& chart, const ExportSettings& settings);

// What exportEmojiPack() refuses before it writes anything: a chart not read,
// no column chosen. Throws its PictorelError; a window checks this before it
// starts the export on a thread of its own.
void checkExportSettings(const Chart& chart, const ExportSettings& settings);

// How far an export of `chart` has come, 0 … 100, from `progress` and the
// chart file's size in bytes.
int exportPercent(const PackProgress& progress, std::uintmax_t chartBytes);

// Thrown out of a window export's progress callback once the window asks it to stop.
struct ExportStopped {};

// The progress callback of a window's export on a thread of its own: at every
// row it throws ExportStopped once `stop` is set, else tells `percentChanged`
// (on the export's thread) each new exportPercent() of `chart`'s file.
// `stop` must outlive the export.
PackProgressCallback stoppableExportProgress(const Chart& chart, const std::atomic<bool>& stop,
                                             std::function<void(int percent)> percentChanged);

// The window's title while an export runs: "Pictorel – 37 %".
std::u16string exportingTitle(int percent);

// The summary after an export: the pictures written and the folder, then
// the rows left out by the mode and why, and rows without a picture.
std::u16string exportSummaryText(const ColumnReport& report);

}  // namespace pictorel
