/*
 * Asks the shell for the Downloads Known Folder and falls back to Downloads in the home folder
 * when that call fails.
 */
#include "platform/DownloadFolder.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace pictorel {

std::filesystem::path downloadFolder(const std::filesystem::path& homeFolder)
{
    PWSTR path = nullptr;
    std::filesystem::path folder = homeFolder / "Downloads";
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, &path))) {
        folder = path;
    }
    CoTaskMemFree(path);
    return folder;
}

}  // namespace pictorel
