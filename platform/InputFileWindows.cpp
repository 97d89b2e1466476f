#include "platform/InputFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <windows.h>

#include "platform/Errors.h"
#include "platform/WindowsOnly.h"

namespace pictorel {

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

InputFile::InputFile(const std::filesystem::path& file) : m_file(file)
{
    // Others may go on reading, writing, renaming and removing the file while
    // it is open, as on Linux. FILE_FLAG_BACKUP_SEMANTICS opens a folder too,
    // so that it is refused by its attributes rather than with a vaguer error.
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (file == standardInputName) {
        // A handle of its own, closed with the object like any other.
        if (DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_INPUT_HANDLE),
                            GetCurrentProcess(), &handle, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
            handle = INVALID_HANDLE_VALUE;
        }
    } else {
        handle = CreateFileW(systemPath(file).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS,
                             nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        throw fileOpenError(file, windowsErrorNumber(GetLastError()));
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0) {
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            CloseHandle(handle);
            throw fileOpenError(file, EISDIR);
        }
        m_regular = true;
        m_size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }
}

InputFile::~InputFile() { CloseHandle(handleOf(m_handle)); }

std::size_t InputFile::read(char* to, std::size_t count)
{
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    if (ReadFile(handleOf(m_handle), to, want, &got, nullptr) == 0) {
        const DWORD error = GetLastError();
        // A pipe whose writer has gone has reached its end.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            return 0;
        }
        throw fileReadError(m_file, windowsErrorNumber(error));
    }
    return got;
}

// A file that is mapped cannot be shortened on Windows (the system refuses
// to set its end below the mapped part), so a read past its end cannot happen.
FileBytes InputFile::map()
{
    const HANDLE mapping =
        CreateFileMappingW(handleOf(m_handle), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) {
        return {};
    }
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    // The view keeps the mapping alive on its own.
    CloseHandle(mapping);
    if (view == nullptr) {
        return {};
    }
    const char* begin = static_cast<const char*>(view);
    std::shared_ptr<const char> owner(begin, [](const char* data) { UnmapViewOfFile(data); });
    return FileBytes{std::string_view(begin, static_cast<std::size_t>(m_size)), std::move(owner)};
}

bool fileHolds(const std::filesystem::path& file, const void* data, std::size_t size)
{
    // A link or junction is opened as itself and refused by its attributes.
    const HANDLE handle =
        CreateFileW(systemPath(file).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    bool same =
        GetFileInformationByHandle(handle, &info) != 0 &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        ((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow) == size;
    const auto* expected = static_cast<const char*>(data);
    std::array<char, 65536> chunk;
    std::size_t done = 0;
    while (same && done < size) {
        DWORD got = 0;
        const auto want = static_cast<DWORD>(std::min(chunk.size(), size - done));
        same = ReadFile(handle, chunk.data(), want, &got, nullptr) != 0 && got > 0 &&
               std::memcmp(chunk.data(), expected + done, got) == 0;
        done += got;
    }
    CloseHandle(handle);
    return same;
}

// Large pages need a privilege that ordinary users lack: nothing to ask for.
void adviseHugePages(void*, std::size_t) {}

}  // namespace pictorel
