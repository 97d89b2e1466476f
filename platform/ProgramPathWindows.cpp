#include "platform/ProgramPath.h"

#include <string>

#include <windows.h>

#include "platform/Errors.h"
#include "platform/WindowsOnly.h"

namespace pictorel {

std::filesystem::path programPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            throw programPathError(windowsErrorNumber(GetLastError()));
        }
        // A path that fills the buffer may have been cut short.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace pictorel
