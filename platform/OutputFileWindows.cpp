#include "platform/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <windows.h>

#include "platform/Errors.h"
#include "platform/FileNames.h"
#include "platform/WindowsOnly.h"

namespace pictorel {

namespace {

// A target held open by a program that shares no deletion (an image viewer)
// cannot be replaced; such programs often let go within moments.
constexpr int replaceAttempts = 5;
constexpr auto replaceRetryPause = std::chrono::milliseconds(100);

// Windows 10 1607 and later; MinGW-w64's headers name it only for newer targets.
constexpr auto fileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

int lastErrorNumber() { return windowsErrorNumber(GetLastError()); }

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~Handle()
    {
        if (valid()) {
            CloseHandle(m_handle);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

bool isPlainFolder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Marks the open file to go when its last handle closes; it needs DELETE access.
void removeOnClose(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// Locks the whole file for this handle alone; false when another holds it.
bool lockWhole(HANDLE file)
{
    OVERLAPPED at{};
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                      MAXDWORD, &at) != 0;
}

// Writes everything; 0 or the error number.
int writeAll(HANDLE file, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (WriteFile(file, bytes, piece, &written, nullptr) == 0) {
            return lastErrorNumber();
        }
        if (written == 0) {
            return ENOSPC;
        }
        bytes += written;
        size -= written;
    }
    return 0;
}

// Renames the open file over `target` (a full path). POSIX semantics, where
// the system has them, replace a target that others hold open with delete
// sharing, as Linux does; else the plain rename is retried for a moment.
DWORD renameOver(HANDLE file, const std::wstring& target)
{
    const std::size_t nameBytes = target.size() * sizeof(wchar_t);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, target.data(), nameBytes);
    rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    if (SetFileInformationByHandle(file, fileRenameInfoEx, rename,
                                   static_cast<DWORD>(buffer.size())) != 0) {
        return 0;
    }
    rename->Flags = 0;
    rename->ReplaceIfExists = TRUE;
    DWORD error = 0;
    for (int attempt = 0; attempt < replaceAttempts; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(replaceRetryPause);
        }
        if (SetFileInformationByHandle(file, FileRenameInfo, rename,
                                       static_cast<DWORD>(buffer.size())) != 0) {
            return 0;
        }
        error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            break;
        }
    }
    return error;
}

// The error number for a target that the rename could not replace. Windows
// refuses to rename over a folder, and over a file that another program
// holds open without delete sharing, as it refuses any access.
int whyNotReplaced(const std::wstring& target, DWORD renameError)
{
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    if (renameError == ERROR_ACCESS_DENIED) {
        const Handle held(CreateFileW(
            target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!held.valid() && GetLastError() == ERROR_SHARING_VIOLATION) {
            return windowsErrorNumber(ERROR_SHARING_VIOLATION);
        }
    }
    return windowsErrorNumber(renameError);
}

}  // namespace

class OutputFolder::System final : public Writer {
public:
    System(const OutputFolder& folder, FolderLink link);

    void writeFile(const std::string& target, const void* data, std::size_t size,
                   Blank& blank) override;

private:
    HANDLE createTemporary();
    void removeStaleTemporaries();
    std::filesystem::path pathOf(std::string_view name) const { return m_folder.pathOf(name); }

    const OutputFolder& m_folder;
    // The folder's full path; files are named by it.
    std::wstring m_full;
    // Held open so that the folder cannot be renamed or replaced meanwhile.
    Handle m_handle;
    int m_openError = 0;
    unsigned m_tempSerial = 0;
};

std::unique_ptr<OutputFolder::Writer> OutputFolder::openFolder(const OutputFolder& folder,
                                                               FolderLink link)
{
    return std::make_unique<System>(folder, link);
}

OutputFolder::System::System(const OutputFolder& folder, FolderLink link)
    : m_folder(folder),
      m_full(systemPath(folder.m_path)),
      m_handle(CreateFileW(m_full.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS |
                               (link == FolderLink::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                           nullptr))
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!m_handle.valid()) {
        m_openError = lastErrorNumber();
    } else if (GetFileInformationByHandle(m_handle.get(), &info) == 0) {
        m_openError = lastErrorNumber();
    } else if (!isPlainFolder(info.dwFileAttributes) &&
               (link == FolderLink::Refuse ||
                (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)) {
        m_openError = ENOTDIR;
    } else {
        if (!m_full.empty() && m_full.back() != L'\\') {
            m_full += L'\\';
        }
        removeStaleTemporaries();
    }
    m_tempSerial =
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                              (GetCurrentProcessId() << 16));
}

// Removes the temporaries that a killed export left: those that no running
// export holds open. A writer shares no deletion and holds a lock, so both
// the open and the lock below fail for a temporary in use.
void OutputFolder::System::removeStaleTemporaries()
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((m_full + L".pictorel-*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = found.cFileName;
        if (!isTemporaryName(pathToUtf8(name)) ||
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
                0) {
            continue;
        }
        const Handle file(CreateFileW((m_full + name).c_str(), GENERIC_READ | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
        if (file.valid() && lockWhole(file.get())) {
            removeOnClose(file.get());
        }
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
}

HANDLE OutputFolder::System::createTemporary()
{
    // The ".tmp" ending keeps it apart from every name the program writes.
    wchar_t name[48];
    for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
        std::swprintf(name, sizeof name / sizeof name[0], L".pictorel-%08x.tmp", m_tempSerial++);
        // No delete sharing: no other export's cleanup can remove it.
        const HANDLE file =
            CreateFileW((m_full + name).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            lockWhole(file);
            return file;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            return INVALID_HANDLE_VALUE;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// Windows has no unnamed files: openBlank never makes one.
OutputFolder::Blank::~Blank() = default;

void OutputFolder::System::writeFile(const std::string& target, const void* data, std::size_t size,
                                     Blank& /*blank*/)
{
    if (m_openError != 0) {
        throw fileCreateError(pathOf(target), m_openError);
    }
    const Handle file(createTemporary());
    if (!file.valid()) {
        throw fileCreateError(pathOf(target), lastErrorNumber());
    }
    const int error = writeAll(file.get(), data, size);
    if (error != 0) {
        removeOnClose(file.get());
        throw fileWriteError(pathOf(target), error);
    }
    const std::wstring targetPath = m_full + pathFromUtf8(target).native();
    const DWORD renameError = renameOver(file.get(), targetPath);
    if (renameError != 0) {
        removeOnClose(file.get());
        throwPlacingError(pathOf(target), whyNotReplaced(targetPath, renameError));
    }
}

int makePlainFolder(const std::filesystem::path& folder, bool& created)
{
    const std::wstring full = systemPath(folder);
    created = CreateDirectoryW(full.c_str(), nullptr) != 0;
    if (created) {
        return 0;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        return isPlainFolder(GetFileAttributesW(full.c_str())) ? 0 : EEXIST;
    }
    return windowsErrorNumber(error);
}

bool writeIntoDevice(const std::filesystem::path& file, std::string_view bytes)
{
    // Whatever cannot be opened so (a folder, a missing file, one that another
    // program holds) takes the ordinary way, which tells why it fails.
    const Handle device(CreateFileW(file.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (!device.valid() || GetFileType(device.get()) == FILE_TYPE_DISK) {
        return false;
    }
    const int error = writeAll(device.get(), bytes.data(), bytes.size());
    if (error != 0) {
        throw fileWriteError(file, error);
    }
    return true;
}

}  // namespace pictorel
