/*
 * Decides where the window reads its chart and writes its pack. windowFolders() gathers the facts
 * from the system and passes them to chooseWindowFolders(), which only decides and touches no
 * file. Facts are the program's folder and whether it is writable or installed, the current folder
 * and the home folder. If the chosen chart file does not exist, downloadedChart() searches the
 * user's Downloads folder for a saved chart. It does this by opening every HTML page there, newest
 * first.
 */
#include "front/WindowFolders.h"

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "front/WindowExport.h"
#include "pack/Chart.h"
#include "platform/DownloadFolder.h"
#include "platform/FolderAccess.h"
#include "platform/ProgramPath.h"

namespace pictorel {

WindowFolders chooseWindowFolders(const FolderFacts& facts)
{
    // A portable copy needs all three: a known folder that is writable and not installed. The
    // chart name is left relative, so it resolves against the current folder.
    if (facts.programFolderWritable && !facts.programFolderInstalled &&
        !facts.programFolder.empty()) {
        return {chartFileName, facts.programFolder / outputFolderName, false};
    }
    const std::filesystem::path& current = facts.currentFolder;
    // A current folder of "/" (or "C:\" on Windows), or none at all, counts as a start from the
    // desktop, so the home folder is used instead.
    const bool desktopStart = current.empty() || current == current.root_path();
    const std::filesystem::path& working =
        desktopStart || !facts.currentFolderWritable ? facts.homeFolder : current;
    return {working / chartFileName, working / outputFolderName, true};
}

namespace {

bool namedLikeAPage(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    for (char& c : extension) {
        // Only A-Z are lowered, so ".HTML" and ".Htm" match, and extensions are compared as ASCII.
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return extension == ".html" || extension == ".htm";
}

bool holdsAChart(const std::filesystem::path& file)
{
    try {
        // Opening with ChartReading::Map and asking for titles is what tells a chart from any
        // other page. A page that throws while being read counts as no chart.
        return !openChart(file, ChartReading::Map).titles.empty();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::filesystem::path downloadedChart(const std::filesystem::path& folder)
{
    // Newest first: a browser saves a newer chart beside the older one.
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> pages;
    std::error_code error;
    // The error_code forms make a missing or unreadable folder give an empty list, and an error
    // partway through stops the walk but keeps the pages already found.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code fileError;
        // Entries whose type or write time cannot be read are skipped rather than failing the
        // search.
        if (namedLikeAPage(it->path()) && it->is_regular_file(fileError)) {
            const auto written = it->last_write_time(fileError);
            if (!fileError) {
                pages.emplace_back(written, it->path());
            }
        }
    }
    std::sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) {
        // Equal write times are ordered by path so the result does not depend on the directory's
        // listing order.
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (const auto& page : pages) {
        // Each candidate is opened in turn until one holds a chart, so a newer page that is no
        // chart does not hide an older chart.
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
    // Either test is enough. With error codes, a folder that does not exist gives false instead of
    // throwing.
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
    // The current folder only counts as writable when current_path() reported it without error.
    facts.currentFolderWritable = !error && canWriteIn(facts.currentFolder);
    WindowFolders folders = chooseWindowFolders(facts);
    std::error_code chartError;
    // An error from exists() counts as missing. Without a home folder there is no Downloads folder
    // to search, so the chosen path stays as it is.
    if (!std::filesystem::exists(folders.chartFile, chartError) && !homeFolder.empty()) {
        if (std::filesystem::path found = downloadedChart(downloadFolder(homeFolder));
            !found.empty()) {
            folders.chartFile = std::move(found);
        }
    }
    return folders;
}

}  // namespace pictorel
