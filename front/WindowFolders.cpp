#include "front/WindowFolders.h"

#include <exception>
#include <system_error>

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
    return chooseWindowFolders(facts);
}

}  // namespace pictorel
