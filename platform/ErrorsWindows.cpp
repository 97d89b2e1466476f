/*
 * Maps Windows error codes onto the numbers that systemErrorText takes and gives the system's
 * texts for them. Codes with an errno match become that errno and get the German text; the others
 * are shifted above every errno value by windowsCodeBase, so systemOwnErrorText can tell them
 * apart and ask FormatMessageW for the system's own message.
 */
#include <cerrno>
#include <cstring>

#include <windows.h>

#include "platform/Errors.h"
#include "platform/FileNames.h"
#include "platform/WindowsOnly.h"

namespace pictorel {

namespace {

// Above every errno value: the numbers that stand for Windows codes.
constexpr int windowsCodeBase = 1 << 20;

// A file that another program holds open (an image viewer, a virus scan):
// no errno value says so.
constexpr int fileInUse = windowsCodeBase + ERROR_SHARING_VIOLATION;

}  // namespace

int windowsErrorNumber(unsigned long code)
{
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        // A sharing or lock violation gets its own number, fileInUse, whose text names a file held
        // by another program.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return fileInUse;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_TOO_LARGE:
            return EFBIG;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_CANT_RESOLVE_FILENAME:
            return ELOOP;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_NOT_SUPPORTED:
            return EOPNOTSUPP;
        default:
            // Only the low 16 bits are kept, so code 0x12345 gives windowsCodeBase + 0x2345, and
            // the sum stays well within int.
            return windowsCodeBase + static_cast<int>(code & 0xFFFF);
    }
}

std::string systemOwnErrorText(int errorNumber)
{
    // Numbers below the base are errno values and use the C library text.
    if (errorNumber < windowsCodeBase) {
        return std::strerror(errorNumber);
    }
    if (errorNumber == fileInUse) {
        return "Datei wird von einem anderen Programm verwendet";
    }
    // The system's message in the user's language, as UTF-8 without its line break.
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(errorNumber - windowsCodeBase), 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // On failure FormatMessageW returns 0 and buffer stays nullptr, which leaves text empty.
    std::wstring text(buffer != nullptr ? buffer : L"", length);
    LocalFree(buffer);
    // Trailing CR, LF and spaces are trimmed so the text fits into a one-line message.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        // With no system text the Windows code itself is shown, as in "Systemfehler 1234".
        return "Systemfehler " + std::to_string(errorNumber - windowsCodeBase);
    }
    return utf8FromWide(text);
}

}  // namespace pictorel
