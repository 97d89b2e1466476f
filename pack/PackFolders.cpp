#include "pack/PackFolders.h"

#include <system_error>
#include <utility>

#include "pack/Messages.h"
#include "platform/FileNames.h"
#include "platform/InputFile.h"

namespace pictorel {

namespace {

// The longest file name Linux's file systems take, in bytes; Windows takes
// 255 UTF-16 units, which such a name never exceeds.
constexpr std::size_t maxNameBytes = 255;

// `name` cut to at most `limit` bytes without splitting a UTF-8 character.
std::string cutUtf8(std::string name, std::size_t limit)
{
    if (name.size() > limit) {
        std::size_t end = limit;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
            --end;
        }
        name.resize(end);
    }
    return name;
}

}  // namespace

std::string ColumnFolderNames::next(std::string_view title, std::size_t index)
{
    // Cut first, then made plain: a cut may end in a dot or space, which
    // Windows would drop, merging columns that only those told apart.
    std::string name = plainFileName(cutUtf8(std::string(title), maxNameBytes));
    if (name.size() > maxNameBytes) {
        // A device name's '_' in front.
        name = plainFileName(cutUtf8(name, maxNameBytes));
    }
    if (name.empty()) {
        name = unnamedColumnFolder(index);
    }
    std::string unique = name;
    std::string key = fileNameKey(unique);
    ++m_tries;
    if (m_taken.insert(key).second) {
        return unique;
    }
    // A number taken stays taken: the numbers tried for this name before
    // are skipped, which keeps titles like "A (N)" then many "A" linear.
    std::unordered_map<std::size_t, std::size_t>& after = m_after[key];
    const auto untried = [&after](std::size_t n) {
        std::size_t end = n;
        for (auto it = after.find(end); it != after.end(); it = after.find(end)) {
            end = it->second;
        }
        for (auto it = after.find(n); it != after.end() && it->second != end; it = after.find(n)) {
            n = std::exchange(it->second, end);
        }
        return end;
    };
    for (std::size_t n = untried(index);; n = untried(n + 1)) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        unique = cutUtf8(name, maxNameBytes - suffix.size()) + suffix;
        ++m_tries;
        after[n] = n + 1;
        if (m_taken.insert(fileNameKey(unique)).second) {
            return unique;
        }
    }
}

PictorelError folderCreateError(const std::filesystem::path& folder, int errorNumber)
{
    return PictorelError(folderCreateText(folder) + systemErrorText(errorNumber));
}

bool createFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    const bool created = std::filesystem::create_directories(folder, error);
    if (error) {
        throw folderCreateError(folder, error.value());
    }
    return created;
}

bool createOwnFolder(const std::filesystem::path& parent, const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) {
        throw folderCreateError(folder, error.value());
    }
    bool created = false;
    if (const int folderError = makePlainFolder(folder, created)) {
        throw folderCreateError(folder, folderError);
    }
    return created;
}

void writeWholeFile(const std::filesystem::path& file, std::string_view bytes)
{
    const std::filesystem::path parent = file.parent_path();
    OutputFolder folder(parent.empty() ? std::filesystem::path(".") : parent);
    folder.writeFile(pathToUtf8(file.filename()), bytes.data(), bytes.size());
}

void writeChangedFile(OutputFolder& folder, std::string_view name, const void* data,
                      std::size_t size, OutputFolder::Blank blank)
{
    if (!folder.mayHold(name) || !fileHolds(folder.pathOf(name), data, size)) {
        folder.writeFile(name, data, size, std::move(blank));
    }
}

}  // namespace pictorel
