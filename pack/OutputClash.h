// Keeping an export's own outputs off its charts and off one another, and
// writing the report where the user pointed it.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "pack/PackEngine.h"

namespace pictorel {

// Throws PictorelError naming both files when the report would be one of
// the charts or a file of the pack (an index file or a picture in a column
// folder), or when a chart is a file the pack would write, as `--preview`'s
// index.html. Files are the same when device and inode agree, or, where
// one is missing, when their paths lead to the same place.
// Throws PictorelError when the output folder's path or the report's holds
// a name that Windows gives a device in every folder (NUL, CON, AUX.txt,
// CONOUT$, ...): checked before anything is made.
void refuseDeviceNames(const std::filesystem::path& out,
                       const std::optional<std::filesystem::path>& report);

void refuseOverlappingOutputs(std::span<const Chart> charts, const PackRequest& request,
                              const std::optional<std::filesystem::path>& report);

// Throws the error writeReportFile would give when `file` (not "-") is a
// folder or lies in a folder that is missing or is a file.
void checkReportFile(const std::filesystem::path& file);

// Writes the report as a shell redirection would: "-" is standard output,
// a device or FIFO is written into, a link leads to its target, and a
// plain file is replaced whole (a failure leaves the earlier one).
void writeReportFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace pictorel
