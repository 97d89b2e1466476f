/*
 * Finds the Downloads folder on POSIX systems: downloadFolder() picks the XDG config folder, reads
 * its user-dirs.dirs whole and hands the text to downloadFolderOf(), which scans it line by line.
 * A missing or unreadable file leaves the text empty, so the result falls back to Downloads in the
 * home folder.
 */
#include "platform/DownloadFolder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace pictorel {

std::filesystem::path downloadFolderOf(std::string_view userDirs,
                                       const std::filesystem::path& homeFolder)
{
    constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
    constexpr std::string_view homeKey = "$HOME";
    std::filesystem::path folder = homeFolder / "Downloads";
    // Every matching line is taken in turn, so the last XDG_DOWNLOAD_DIR line wins.
    while (!userDirs.empty()) {
        const std::size_t lineEnd = std::min(userDirs.find('\n'), userDirs.size());
        std::string_view line = userDirs.substr(0, lineEnd);
        // On the last line lineEnd is already clamped to the size, and min keeps remove_prefix
        // within the text.
        userDirs.remove_prefix(std::min(lineEnd + 1, userDirs.size()));
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (!line.starts_with(key)) {
            continue;
        }
        line.remove_prefix(key.size());
        const std::size_t quote = line.find('"');
        if (quote == std::string_view::npos) {
            continue;
        }
        line = line.substr(0, quote);
        // $HOME counts only as a whole part: "$HOME/Dl" gives home/Dl, "$HOME" and "$HOME/" give
        // the home folder, and "$HOMEX" is ignored, as is any other relative value.
        if (line.starts_with(homeKey) &&
            (line.size() == homeKey.size() || line[homeKey.size()] == '/')) {
            const std::string_view rest = line.substr(std::min(homeKey.size() + 1, line.size()));
            folder =
                rest.empty() ? homeFolder : homeFolder / std::filesystem::path(std::string(rest));
        } else if (line.starts_with('/')) {
            folder = std::filesystem::path(std::string(line));
        }
    }
    return folder;
}

std::filesystem::path downloadFolder(const std::filesystem::path& homeFolder)
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path configFolder = configHome != nullptr && configHome[0] == '/'
                                                   ? std::filesystem::path(configHome)
                                                   : homeFolder / ".config";
    std::string userDirs;
    if (std::ifstream in(configFolder / "user-dirs.dirs", std::ios::binary); in) {
        userDirs.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return downloadFolderOf(userDirs, homeFolder);
}

}  // namespace pictorel
