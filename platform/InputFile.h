// A file opened for reading from start to end, on either system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/TextFile.h"

namespace pictorel {

// An open file, closed with the object. Opening never waits: a named pipe
// that nobody writes to opens at once, and its first read finds the end.
class InputFile {
public:
    // Opens the file; a folder is refused (EISDIR). Throws fileOpenError.
    explicit InputFile(const std::filesystem::path& file);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Whether it is a regular file, whose size() is then its size on opening.
    bool isRegular() const { return m_regular; }
    std::uint64_t size() const { return m_size; }
    const std::filesystem::path& path() const { return m_file; }

    // Reads up to `count` bytes, 0 at the end; throws fileReadError.
    std::size_t read(char* to, std::size_t count);
    // The regular file mapped read-only and private, or bytes without an
    // owner when the system does not map it.
    FileBytes map();

private:
    std::filesystem::path m_file;
    // The descriptor, or the Windows handle.
    std::intptr_t m_handle = -1;
    bool m_regular = false;
    std::uint64_t m_size = 0;
};

// Whether `file` is a plain file (not a link) holding exactly `size` bytes
// at `data`; false when it cannot be read.
bool fileHolds(const std::filesystem::path& file, const void* data, std::size_t size);

// Asks the system for huge pages under a large buffer, where it has them:
// first touching a chart's worth of small pages costs more than filling them.
void adviseHugePages(void* data, std::size_t bytes);

}  // namespace pictorel
