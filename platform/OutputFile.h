// Writing whole files into one folder, never leaving one half-written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Errors.h"

namespace pictorel {

// A file that could not be put under its name while the folder still takes
// other files: a folder or a special file (a pipe, a device) has that name,
// or another program holds the file. Whoever writes many files leaves this
// one out and writes the rest; a full disk or a folder that cannot be written
// stays a plain PictorelError.
class NameTakenError : public PictorelError {
public:
    using PictorelError::PictorelError;
};

// fileCreateError for a file that could not be put under its name, as a
// NameTakenError unless the error is the disk's or the folder's.
[[noreturn]] void throwPlacingError(const std::filesystem::path& file, int errorNumber);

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

    // An unnamed, empty file opened in the folder ahead of writeFile, which
    // then takes it instead of opening one: a thread that hands files to a
    // writing thread opens the next while the writer names the last. Empty
    // where the system or file system has no unnamed files or opening fails
    // (writeFile then opens and reports as ever). Closed when dropped unused.
    class Blank {
    public:
        Blank() noexcept : m_handle(-1) {}
        Blank(Blank&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}
        Blank& operator=(Blank&& other) noexcept
        {
            std::swap(m_handle, other.m_handle);
            return *this;
        }
        ~Blank();
        explicit operator bool() const { return m_handle >= 0; }
        // Gives up the descriptor to the caller.
        int take() { return std::exchange(m_handle, -1); }

    private:
        friend class OutputFolder;
        explicit Blank(int handle) : m_handle(handle) {}
        int m_handle;
    };
    // May run on one thread while another calls writeFile.
    Blank openBlank() const;

    // Creates or replaces the file `name` (UTF-8) with the bytes. A name that
    // isPlainFileName refuses is refused with EINVAL; a name that a pipe, a
    // socket or a device had when the folder was opened is refused with
    // EEXIST (a NameTakenError), the special file left as it is. Throws
    // fileCreateError when the file cannot be made under that name (missing
    // folder, a name the file system refuses) and fileWriteError when writing
    // or closing fails; the temporary is removed either way.
    void writeFile(std::string_view name, const void* data, std::size_t size, Blank blank = {});

    // Whether a file `name` may exist: false when the folder was listed on
    // opening and had no such name then (and the program writes only whole
    // files, so none appeared but its own). Saves a look-up per file when a
    // folder is filled for the first time.
    bool mayHold(std::string_view name) const;

    // The regular files (no links, folders or special files) the folder held
    // when it was listed on opening, or null where it was not listed. Whoever
    // looks for files left from before reads this instead of the folder.
    const std::vector<std::string>* plainFilesOnOpening() const;

    // The full path of `name` in the folder as messages show it (NUL as U+FFFD).
    std::filesystem::path pathOf(std::string_view name) const;

    const std::filesystem::path& folder() const { return m_path; }

private:
    // The open folder and the system's ways of putting a file into it.
    class Writer {
    public:
        virtual ~Writer() = default;
        virtual void writeFile(const std::string& target, const void* data, std::size_t size,
                               Blank& blank) = 0;
        virtual Blank openBlank() const { return {}; }
        // Where the folder was not listed, every name may be taken.
        virtual bool mayHold(std::string_view /*name*/) const { return true; }
        virtual const std::vector<std::string>* plainFilesOnOpening() const { return nullptr; }
    };
    // The one Writer of each system (in its own source file).
    class System;
    static std::unique_ptr<Writer> openFolder(const OutputFolder& folder, FolderLink link);

    // writeFile once the name is known to be plain.
    void writePlainFile(const std::string& name, const void* data, std::size_t size, Blank& blank);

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
