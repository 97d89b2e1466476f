// The user's Downloads folder, where a browser saves what it fetches.
#pragma once

#include <filesystem>
#include <string_view>

namespace pictorel {

// The Downloads folder as the system names it, else "Downloads" in
// `homeFolder`: the Known Folder on Windows (the user may have moved it);
// elsewhere downloadFolderOf() of "user-dirs.dirs" in XDG_CONFIG_HOME, else
// in ~/.config.
std::filesystem::path downloadFolder(const std::filesystem::path& homeFolder);

#ifndef _WIN32
// The Downloads folder that the XDG user-dirs.dirs text `userDirs` names
// (XDG_DOWNLOAD_DIR, "$HOME/…" or absolute), else "Downloads" in the home folder.
std::filesystem::path downloadFolderOf(std::string_view userDirs,
                                       const std::filesystem::path& homeFolder);
#endif

}  // namespace pictorel
