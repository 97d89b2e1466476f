// Reading a whole text file through the DocumentDecoder.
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

// The document text of a file: its bytes decoded by their byte order mark
// (FF FE UTF-16 LE, FE FF UTF-16 BE, EF BB BF UTF-8, none: Windows-1252), cut
// at the first U+0000, every line (ended by CR LF, CR or LF) followed by CR LF.
// Under the UTF-8 mark one invalid sequence makes the text empty; a lone last
// byte of UTF-16 is dropped. Throws PictorelError when the file cannot be
// opened or read, or when more than `sizeLimit` bytes would be read.
std::u16string readTextFile(const std::filesystem::path& file,
                            std::uint64_t sizeLimit = documentSizeLimit);

// The tokenizer's text of the file: readTextFile(file) with its whitespace
// collapsed, followed by one space, ready for HtmlTokenizer::fromNormalizedText. Built in one pass
// over the file, read in pieces of `chunkSize` bytes, without holding the file's bytes or a second
// copy of the text.
std::u16string readNormalizedTextFile(const std::filesystem::path& file,
                                      std::size_t chunkSize = 1 << 20,
                                      std::uint64_t sizeLimit = documentSizeLimit);

}  // namespace pictorel
