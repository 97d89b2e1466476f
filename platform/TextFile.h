// Reading a whole file's bytes: copied, or mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace pictorel {

// No document is read beyond this many bytes, far above any real chart: a
// pipe or device that never ends would otherwise fill the memory.
inline constexpr std::uint64_t documentSizeLimit = std::uint64_t(2) << 30;

// The file name that stands for standard input: readFileBytes and
// mapFileBytes read the program's standard input for exactly this path (a
// file of that name is "./-").
inline constexpr char standardInputName[] = "-";

// A whole file's bytes and what keeps them alive.
struct FileBytes {
    std::string_view bytes;
    std::shared_ptr<const void> owner;
};

// Reads the whole file into memory of its own, so that later changes to the
// file cannot reach the bytes. Throws PictorelError when the file cannot be
// opened or read, or when it holds more than `sizeLimit` bytes.
FileBytes readFileBytes(const std::filesystem::path& file,
                        std::uint64_t sizeLimit = documentSizeLimit);

// Maps a regular file read-only and private (other files are read as by
// readFileBytes). Whoever writes to the file meanwhile may change the bytes;
// should the file shrink, a read past its new end ends the program with a
// German message naming the file and EXIT_FAILURE, for as long as the
// mapping lives (it installs a handler for SIGBUS). Throws as readFileBytes.
FileBytes mapFileBytes(const std::filesystem::path& file,
                       std::uint64_t sizeLimit = documentSizeLimit);

}  // namespace pictorel
