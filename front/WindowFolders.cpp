#include "front/WindowFolders.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "front/WindowExport.h"
#include "pack/Chart.h"
#include "platform/FolderAccess.h"
#include "platform/ProgramPath.h"

namespace pictorel {

WindowFolders chooseWindowFolders(const FolderFacts& facts)
{
    if (facts.programFolderWritable && !facts.programFolderInstalled &&
        !facts.programFolder.empty()) {
        return {chartFileName, facts.programFolder / outputFolderName, false};
    }
    const std::filesystem::path& current = facts.currentFolder;
    const bool desktopStart = current.empty() || current == current.root_path();
    const std::filesystem::path& working =
        desktopStart || !facts.currentFolderWritable ? facts.homeFolder : current;
    return {working / chartFileName, working / outputFolderName, true};
}

std::filesystem::path downloadFolderOf(std::string_view userDirs,
                                       const std::filesystem::path& homeFolder)
{
    constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
    constexpr std::string_view homeKey = "$HOME";
    std::filesystem::path folder = homeFolder / "Downloads";
    while (!userDirs.empty()) {
        const std::size_t lineEnd = std::min(userDirs.find('\n'), userDirs.size());
        std::string_view line = userDirs.substr(0, lineEnd);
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

namespace {

bool namedLikeAPage(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    for (char& c : extension) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return extension == ".html" || extension == ".htm";
}

bool holdsAChart(const std::filesystem::path& file)
{
    try {
        return !openChart(file, ChartReading::Map).titles.empty();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::filesystem::path downloadedChart(const std::filesystem::path& homeFolder,
                                      const std::filesystem::path& configFolder)
{
    std::string userDirs;
    if (std::ifstream in(configFolder / "user-dirs.dirs", std::ios::binary); in) {
        userDirs.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::filesystem::path folder = downloadFolderOf(userDirs, homeFolder);
    // Newest first: a browser saves a newer chart beside the older one.
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> pages;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code fileError;
        if (namedLikeAPage(it->path()) && it->is_regular_file(fileError)) {
            const auto written = it->last_write_time(fileError);
            if (!fileError) {
                pages.emplace_back(written, it->path());
            }
        }
    }
    std::sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (const auto& page : pages) {
        if (holdsAChart(page.second)) {
            return page.second;
        }
    }
    return {};
}

bool isInstalledProgramFolder(const std::filesystem::path& folder)
{
    if (folder.empty()) {
        return false;
    }
    std::error_code sameError;
    std::error_code markerError;
    return std::filesystem::equivalent(folder, PICTOREL_INSTALLED_PROGRAM_FOLDER, sameError) ||
           std::filesystem::is_regular_file(folder / PICTOREL_INSTALLED_MARKER, markerError);
}

WindowFolders windowFolders(const std::filesystem::path& homeFolder)
{
    FolderFacts facts;
    facts.homeFolder = homeFolder;
    try {
        facts.programFolder = programPath().parent_path();
    } catch (const std::exception&) {
        // A program that cannot find itself cannot write beside itself.
    }
    facts.programFolderWritable = canWriteIn(facts.programFolder);
    facts.programFolderInstalled = isInstalledProgramFolder(facts.programFolder);
    std::error_code error;
    facts.currentFolder = std::filesystem::current_path(error);
    facts.currentFolderWritable = !error && canWriteIn(facts.currentFolder);
    WindowFolders folders = chooseWindowFolders(facts);
    std::error_code chartError;
    if (!std::filesystem::exists(folders.chartFile, chartError) && !homeFolder.empty()) {
        const char* configHome = std::getenv("XDG_CONFIG_HOME");
        const std::filesystem::path configFolder = configHome != nullptr && configHome[0] == '/'
                                                       ? std::filesystem::path(configHome)
                                                       : homeFolder / ".config";
        if (std::filesystem::path found = downloadedChart(homeFolder, configFolder);
            !found.empty()) {
            folders.chartFile = std::move(found);
        }
    }
    return folders;
}

}  // namespace pictorel
