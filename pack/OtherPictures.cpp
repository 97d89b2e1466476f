#include "pack/detail/OtherPictures.h"

#include <system_error>

#include "pack/Messages.h"
#include "pack/PackReport.h"
#include "platform/Errors.h"
#include "platform/FileNames.h"

namespace pictorel {

namespace fs = std::filesystem;

namespace {

// The chart's anchors, and so the pictures' names, are in lower case.
bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

bool isPictureName(std::string_view name)
{
    constexpr std::string_view ending = ".png";
    if (!name.ends_with(ending)) {
        return false;
    }
    name.remove_suffix(ending.size());
    // Groups of 1 to 6 digits (U+10FFFF at most), joined by single '_'.
    std::size_t digits = 0;
    for (const char c : name) {
        if (isHexDigit(c) && digits < 6) {
            ++digits;
        } else if (c == '_' && digits > 0) {
            digits = 0;
        } else {
            return false;
        }
    }
    return digits > 0;
}

void noteOtherPictures(std::span<const std::unique_ptr<OutputFolder>> folders,
                       const std::unordered_map<std::string, std::string>& written, bool prune,
                       std::vector<std::string>& notes)
{
    std::size_t found = 0;
    std::size_t removed = 0;
    std::string firstFailure;
    const auto note = [&](const fs::path& file) {
        ++found;
        if (!prune) {
            return;
        }
        std::error_code removeError;
        if (fs::remove(file, removeError)) {
            ++removed;
        } else if (firstFailure.empty()) {
            firstFailure = fullPathText(file) + ": " + systemErrorText(removeError.value());
        }
    };
    for (const std::unique_ptr<OutputFolder>& folder : folders) {
        // The export writes only the names in `written`: every other file is
        // as the listing on opening found it.
        if (const std::vector<std::string>* before = folder->plainFilesOnOpening()) {
            for (const std::string& name : *before) {
                if (isPictureName(name) && !written.contains(fileNameKey(name))) {
                    note(folder->folder() / name);
                }
            }
            continue;
        }
        std::error_code error;
        for (fs::directory_iterator entry(folder->folder(), error), end; !error && entry != end;
             entry.increment(error)) {
            const std::string name = pathToUtf8(entry->path().filename());
            std::error_code statusError;
            // A link is never a picture of the pack, whatever its name.
            if (isPictureName(name) && entry->is_regular_file(statusError) &&
                !entry->is_symlink(statusError) && !written.contains(fileNameKey(name))) {
                note(entry->path());
            }
        }
    }
    if (found == 0) {
        return;
    }
    if (!prune) {
        notes.push_back(otherPicturesText(found, folders.size() > 1));
        return;
    }
    notes.push_back(prunedText(removed));
    if (removed < found) {
        notes.push_back(notPrunedText(found - removed, firstFailure));
    }
}

}  // namespace pictorel
