#include "pack/PackFolders.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictorel {

namespace {

// Whether `file` is a plain file (not a link) holding exactly `size` bytes at `data`.
bool holdsBytes(const std::filesystem::path& file, const void* data, std::size_t size)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    bool same = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<std::size_t>(status.st_size) == size;
    const auto* expected = static_cast<const char*>(data);
    std::array<char, 65536> chunk;
    std::size_t done = 0;
    while (same && done < size) {
        const ::ssize_t got = ::read(fd, chunk.data(), std::min(chunk.size(), size - done));
        if (got <= 0) {
            same = got < 0 && errno == EINTR;
            continue;
        }
        same = std::memcmp(chunk.data(), expected + done, static_cast<std::size_t>(got)) == 0;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return same;
}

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

std::string columnFolderName(std::string_view title, std::size_t index,
                             std::set<std::string>& taken)
{
    std::string name(title);
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\0', '_');
    if (name.empty() || name == "." || name == "..") {
        name = "Spalte " + std::to_string(index);
    }
    std::string unique = cutUtf8(name, maxNameBytes);
    for (std::size_t n = index; !taken.insert(unique).second; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        unique = cutUtf8(name, maxNameBytes - suffix.size()) + suffix;
    }
    return unique;
}

PictorelError folderCreateError(const std::filesystem::path& folder, int errorNumber)
{
    return PictorelError("Ordner \"" + fullPathText(folder) + "\" kann nicht angelegt werden. " +
                         systemErrorText(errorNumber));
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
    if (::mkdir(folder.c_str(), 0777) == 0) {
        return true;
    }
    const int mkdirError = errno;
    struct stat status {};
    if (mkdirError == EEXIST && ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return false;
    }
    throw folderCreateError(folder, mkdirError);
}

void writeWholeFile(const std::filesystem::path& file, std::string_view bytes)
{
    const std::filesystem::path parent = file.parent_path();
    OutputFolder folder(parent.empty() ? std::filesystem::path(".") : parent);
    folder.writeFile(file.filename().string(), bytes.data(), bytes.size());
}

void writeChangedFile(OutputFolder& folder, std::string_view name, const void* data,
                      std::size_t size)
{
    if (!holdsBytes(folder.pathOf(name), data, size)) {
        folder.writeFile(name, data, size);
    }
}

}  // namespace pictorel
