// Writing whole files into one folder, never leaving one half-written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace pictorel {

// Whether the folder's own path may end in a symbolic link.
enum class FolderLink { Follow, Refuse };

// A folder that receives whole files by name. A file appears under its name
// only once it is completely written: a new one is written unnamed and then
// linked in; one that replaces a file goes to a hidden temporary in the
// folder (".pictorel-….tmp") that is renamed over it. A failure leaves an
// earlier file of that name as it was. Names are single file names: nothing
// is ever created outside the folder, and the folder itself is never created.
// A temporary is locked (flock) for as long as it has its name; temporaries that no one
// holds are left over from a killed export and are removed on opening.
class OutputFolder {
public:
    // Opens the folder and removes stale temporaries; when opening fails,
    // every writeFile reports it. With FolderLink::Refuse a folder that is a
    // symbolic link is not opened (ENOTDIR).
    explicit OutputFolder(std::filesystem::path folder, FolderLink link = FolderLink::Follow);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Creates or replaces the file `name` (UTF-8) with the bytes. A name that
    // is empty, ".", "..", or holds '/' or NUL is refused with EINVAL. Throws
    // fileCreateError when the file cannot be made under that name (missing
    // folder, a name the file system refuses) and fileWriteError when writing
    // or closing fails; the temporary is removed either way.
    void writeFile(std::string_view name, const void* data, std::size_t size);

    // The full path of `name` in the folder as messages show it (NUL as U+FFFD).
    std::filesystem::path pathOf(std::string_view name) const;

    const std::filesystem::path& folder() const { return m_path; }

private:
    // False when the unnamed way cannot be taken; then the named way is used
    // for this and every later file.
    bool writeUnnamed(const std::string& target, const void* data, std::size_t size);
    // Links the unnamed file `fd` in as `target`; false with errno set.
    bool linkUnnamed(int fd, const char* target);
    // Puts the written, locked unnamed file `fd` in place of `target` and closes it.
    void replaceWithUnnamed(int fd, const std::string& target);
    void writeNamed(const std::string& target, const void* data, std::size_t size);
    int createTemporary(std::string& tempName);
    void removeStaleTemporaries() const;

    std::filesystem::path m_path;
    int m_dirFd = -1;
    int m_openError = 0;
    bool m_useUnnamed = true;
    bool m_linkDescriptor = true;
    // A name was taken: unnamed files replace through a temporary name.
    bool m_replacing = false;
    unsigned m_tempSerial = 0;
};

}  // namespace pictorel
