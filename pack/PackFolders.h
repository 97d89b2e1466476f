// The folders a pack goes into and its files written whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/Errors.h"
#include "platform/OutputFile.h"

namespace pictorel {

// "Ordner "%s" kann nicht angelegt werden. %s"
PictorelError folderCreateError(const std::filesystem::path& folder, int errorNumber);

// Creates the folder and every missing folder above it; true when it was
// created, false when it was there. Throws folderCreateError.
bool createFolder(const std::filesystem::path& folder);

// Creates `folder`, a folder of the program's own inside `parent` (which is
// created first when missing). A `folder` that exists as anything but a plain
// folder, a symbolic link above all, is refused, so that no file lands
// outside `parent`. True when it was created, false when it was there.
// Throws folderCreateError.
bool createOwnFolder(const std::filesystem::path& parent, const std::filesystem::path& folder);

// The folder names of one export's columns, each unique among them.
class ColumnFolderNames {
public:
    // The folder name for the column `index` titled `title` (UTF-8):
    // plainFileName ('/' and NUL become '_', and whatever else the system
    // refuses in a name); an empty title, "." and ".." become "Spalte N"; a
    // name already taken (as the system compares names) gets " (N)"
    // appended, N counting up from the column's index until the name is free.
    // A long title is cut, on a character's boundary, to the 255 bytes a
    // file system takes before it is made plain, so that the name compared is
    // the name the system keeps.
    std::string next(std::string_view title, std::size_t index);

    // The names tried so far, taken or not: each is tried at most once per
    // name it was made from, so that any titles cost time in proportion.
    std::size_t tries() const { return m_tries; }

private:
    std::set<std::string> m_taken;
    // Per first name (as compared), for each N known taken the N to try
    // after it, shortened as it is followed.
    std::unordered_map<std::string, std::unordered_map<std::size_t, std::size_t>> m_after;
    std::size_t m_tries = 0;
};

// Writes `bytes` as the whole file `file`, replacing it only once complete:
// a failure leaves an earlier file as it was. Throws PictorelError.
void writeWholeFile(const std::filesystem::path& file, std::string_view bytes);

// Writes the file `name` in `folder` as OutputFolder::writeFile does,
// unless it is already a plain file holding exactly these bytes: exporting
// again over a finished pack leaves its unchanged files as they were (same
// inode, same time) and costs a read instead of a write.
// `blank` is taken where the file is written.
void writeChangedFile(OutputFolder& folder, std::string_view name, const void* data,
                      std::size_t size, OutputFolder::Blank blank = {});

}  // namespace pictorel
