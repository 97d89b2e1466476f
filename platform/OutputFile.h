// Writing whole files into one folder, never leaving one half-written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace pictorel {

// Whether the folder's own path may end in a symbolic link.
enum class FolderLink { Follow, Refuse };

// A folder that receives whole files by name. A file appears under its name
// only once it is completely written: it is written unnamed (Linux) or under a
// hidden temporary name in the folder (".pictorel-….tmp") and then linked in
// or renamed over the target. A failure leaves an earlier file of that name as
// it was. Names are single file names: nothing is ever created outside the
// folder, and the folder itself is never created. A temporary is locked for as
// long as it has its name; temporaries that no one holds are left over from a
// killed export and are removed on opening.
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
    // isPlainFileName refuses is refused with EINVAL. Throws
    // fileCreateError when the file cannot be made under that name (missing
    // folder, a name the file system refuses) and fileWriteError when writing
    // or closing fails; the temporary is removed either way.
    void writeFile(std::string_view name, const void* data, std::size_t size);

    // The full path of `name` in the folder as messages show it (NUL as U+FFFD).
    std::filesystem::path pathOf(std::string_view name) const;

    const std::filesystem::path& folder() const { return m_path; }

private:
    // The open folder and the system's ways of putting a file into it.
    class Writer {
    public:
        virtual ~Writer() = default;
        virtual void writeFile(const std::string& target, const void* data, std::size_t size) = 0;
    };
    // The one Writer of each system (in its own source file).
    class System;
    static std::unique_ptr<Writer> openFolder(const OutputFolder& folder, FolderLink link);

    // writeFile once the name is known to be plain.
    void writePlainFile(const std::string& name, const void* data, std::size_t size);

    // How often a new temporary name is tried before giving up.
    static constexpr int temporaryAttempts = 100;
    // A temporary's name: ".pictorel-", eight lower-case hex digits, ".tmp".
    static bool isTemporaryName(std::string_view name);

    std::filesystem::path m_path;
    std::unique_ptr<Writer> m_system;
};

// Creates the folder `folder` inside an existing one; `created` tells whether
// it was made. A plain folder already there is taken as it is; anything else
// of that name (a file, a symbolic link, on Windows any reparse point) is
// refused with EEXIST. 0 or the errno value.
int makePlainFolder(const std::filesystem::path& folder, bool& created);

// When `file` exists and is neither a regular file nor a folder (a pipe, a
// terminal, a device such as /dev/null), writes the bytes into it as it is
// and returns true; false for anything else. Throws fileCreateError when it
// cannot be opened, fileWriteError when writing fails. (Windows tells a
// device only once it is open: one that cannot be opened counts as anything
// else there, and the ordinary way names the failure.)
bool writeIntoDevice(const std::filesystem::path& file, std::string_view bytes);

}  // namespace pictorel
