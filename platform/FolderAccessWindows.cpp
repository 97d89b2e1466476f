#include "platform/FolderAccess.h"

#include <windows.h>

#include "platform/WindowsOnly.h"

namespace pictorel {

// Windows grants writing by access lists that no attribute shows: a file is
// made and removed again.
bool canWriteIn(const std::filesystem::path& folder)
{
    if (folder.empty()) {
        return false;
    }
    const std::wstring probe = systemPath(folder / L".pictorel-access.tmp");
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_EXISTS;
    }
    CloseHandle(file);
    return true;
}

}  // namespace pictorel
