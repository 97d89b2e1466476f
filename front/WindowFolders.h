// Where the window reads the chart and writes its pack: beside itself when it
// may write there (a portable copy), else in the user's working folder (an
// installed copy).
#pragma once

#include <filesystem>

namespace pictorel {

struct WindowFolders {
    // The chart file to read.
    std::filesystem::path chartFile;
    // The folder the pack goes into.
    std::filesystem::path outputFolder;
    // An installed copy makes the output folder when missing; a portable one
    // expects it beside the program, where it ships.
    bool createOutputFolder = false;
};

// What the choice rests on, as the system tells it.
struct FolderFacts {
    // Empty when the system does not tell it.
    std::filesystem::path programFolder;
    bool programFolderWritable = false;
    // The program folder is the one an installation puts the programs in:
    // installed, even where root may write.
    bool programFolderInstalled = false;
    // Empty when the system does not tell it.
    std::filesystem::path currentFolder;
    bool currentFolderWritable = false;
    std::filesystem::path homeFolder;
};

// A writable program folder that no installation made: the chart "full-emoji-list.html" in the
// current folder (as a relative name) and "emoticons" beside the program, not created. Otherwise
// both in the working folder, "emoticons" created when missing: the current folder, or the home
// folder when the current one is the root (a start from the desktop), unknown or not writable.
WindowFolders chooseWindowFolders(const FolderFacts& facts);

// Whether an installation put the program into `folder`: the folder this build
// installs into, or any folder whose prefix holds the desktop entry that an
// installation puts beside the programs (`make package`'s /usr/bin, a
// --prefix of the user's own).
bool isInstalledProgramFolder(const std::filesystem::path& folder);

// The chart a browser saved into `folder`: the newest file named *.html or
// *.htm whose content is a chart with vendor columns, whatever its name
// ("Full Emoji List, v16.0.html"). Empty when there is none.
std::filesystem::path downloadedChart(const std::filesystem::path& folder);

// chooseWindowFolders() for the running program, the current folder and
// `homeFolder`; when its chart file is not there, downloadedChart() of the
// user's Downloads folder (downloadFolder()) in its place if there is one.
// Never throws: a program folder the system does not tell counts as not
// writable.
WindowFolders windowFolders(const std::filesystem::path& homeFolder);

}  // namespace pictorel
