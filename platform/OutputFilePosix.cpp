#include "platform/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "platform/FileNames.h"

namespace pictorel {

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes everything, going on after short writes and interruptions; 0 or errno.
int writeAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            return ENOSPC;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

bool isSpecialFile(mode_t mode) { return !S_ISREG(mode) && !S_ISDIR(mode) && !S_ISLNK(mode); }

}  // namespace

class OutputFolder::System final : public Writer {
public:
    System(const OutputFolder& folder, FolderLink link);
    ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    void writeFile(const std::string& target, const void* data, std::size_t size,
                   Blank& blank) override;
    Blank openBlank() const override;
    bool mayHold(std::string_view name) const override
    {
        return !m_listed || m_existing.contains(name);
    }
    const std::vector<std::string>* plainFilesOnOpening() const override
    {
        return m_listed ? &m_plainFiles : nullptr;
    }

private:
    // A set of names that finds a string_view without making a string of it.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const
        {
            return std::hash<std::string_view>{}(name);
        }
    };
    using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

    // False when the unnamed way cannot be taken; then the named way is used
    // for this and every later file.
    bool writeUnnamed(const std::string& target, const void* data, std::size_t size, Blank& blank);
    // A new unnamed file in the folder, or -1 with errno set.
    int openUnnamed() const
    {
        return ::openat(m_dirFd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    }
    // Links the unnamed file `fd` in as `target`; false with errno set.
    bool linkUnnamed(int fd, const char* target);
    // Puts the written, locked unnamed file `fd` in place of `target` and closes it.
    void replaceWithUnnamed(int fd, const std::string& target);
    void writeNamed(const std::string& target, const void* data, std::size_t size);
    int createTemporary(std::string& tempName);
    // Notes the names the folder holds and removes stale temporaries.
    void listFolder();
    std::filesystem::path pathOf(std::string_view name) const { return m_folder.pathOf(name); }

    const OutputFolder& m_folder;
    int m_dirFd = -1;
    int m_openError = 0;
    // Read by openBlank on another thread.
    std::atomic<bool> m_useUnnamed = true;
    bool m_linkDescriptor = true;
    // A name was taken: unnamed files replace through a temporary name.
    bool m_replacing = false;
    unsigned m_tempSerial = 0;
    // The folder was listed on opening: m_existing holds every name it had.
    bool m_listed = false;
    NameSet m_existing;
    // The regular files among them (temporaries left out).
    std::vector<std::string> m_plainFiles;
    // Names of pipes, sockets and devices, which are never replaced.
    NameSet m_special;
};

std::unique_ptr<OutputFolder::Writer> OutputFolder::openFolder(const OutputFolder& folder,
                                                               FolderLink link)
{
    return std::make_unique<System>(folder, link);
}

OutputFolder::System::System(const OutputFolder& folder, FolderLink link) : m_folder(folder)
{
    const int noFollow = link == FolderLink::Refuse ? O_NOFOLLOW : 0;
    m_dirFd = ::open(folder.m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow);
    if (m_dirFd < 0) {
        m_openError = errno;
    } else {
        listFolder();
    }
    m_tempSerial = static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ (::getpid() << 16));
}

OutputFolder::System::~System()
{
    if (m_dirFd >= 0) {
        ::close(m_dirFd);
    }
}

// Removes the temporaries that a killed export left: those that no running
// export holds locked. Only regular files are opened, so that no device or
// pipe of that name is touched.
void OutputFolder::System::listFolder()
{
    const int listFd = ::openat(m_dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return;
    }
    DIR* listing = ::fdopendir(listFd);
    if (listing == nullptr) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (::fstatat(m_dirFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                type = isSpecialFile(status.st_mode) ? DT_FIFO
                       : S_ISREG(status.st_mode)     ? DT_REG
                                                     : DT_DIR;
            }
        }
        if (type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK) {
            m_special.emplace(name);
        }
        m_existing.emplace(name);
        if (type == DT_REG && !isTemporaryName(name)) {
            m_plainFiles.emplace_back(name);
        }
        struct stat named {};
        if (!isTemporaryName(name) || ::fstatat(m_dirFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode)) {
            continue;
        }
        const int fd = ::openat(m_dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && sameFile(opened, named) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(m_dirFd, name, 0);
        }
        ::close(fd);
    }
    ::closedir(listing);
    m_listed = true;
}

int OutputFolder::System::createTemporary(std::string& tempName)
{
    // The ".tmp" ending keeps it apart from every name the program writes.
    char buffer[48];
    for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
        std::snprintf(buffer, sizeof buffer, ".pictorel-%08x.tmp", m_tempSerial++);
        const int fd =
            ::openat(m_dirFd, buffer, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return fd;
        }
        if (fd < 0) {
            continue;
        }
        // Locked from here until it is renamed, so that another export's
        // cleanup leaves it alone. Another export may have removed it just
        // before the lock, taking it for a stale one: then take a new name.
        struct stat opened {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            ::fstatat(m_dirFd, buffer, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(opened, named)) {
            tempName = buffer;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

OutputFolder::Blank::~Blank()
{
    if (m_handle >= 0) {
        ::close(m_handle);
    }
}

OutputFolder::Blank OutputFolder::System::openBlank() const
{
    if (m_dirFd < 0 || !m_useUnnamed.load(std::memory_order_relaxed)) {
        return {};
    }
    return Blank(openUnnamed());
}

void OutputFolder::System::writeFile(const std::string& target, const void* data, std::size_t size,
                                     Blank& blank)
{
    if (m_dirFd < 0) {
        throw fileCreateError(pathOf(target), m_openError);
    }
    if (m_special.contains(target)) {
        throw NameTakenError(fileCreateError(pathOf(target), EEXIST).what());
    }
    if (m_useUnnamed.load(std::memory_order_relaxed) && writeUnnamed(target, data, size, blank)) {
        return;
    }
    writeNamed(target, data, size);
}

bool OutputFolder::System::writeUnnamed(const std::string& target, const void* data,
                                        std::size_t size, Blank& blank)
{
    const int fd = blank ? blank.take() : openUnnamed();
    if (fd < 0) {
        // File systems without unnamed files.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            m_useUnnamed.store(false, std::memory_order_relaxed);
            return false;
        }
        throw fileCreateError(pathOf(target), errno);
    }
    // Locked before it can have a name, so that no other export's cleanup
    // ever takes its temporary name for a stale one.
    if (m_replacing) {
        ::flock(fd, LOCK_EX);
    }
    int error = writeAll(fd, data, size);
    if (error != 0) {
        ::close(fd);
        throw fileWriteError(pathOf(target), error);
    }
    if (!m_replacing) {
        if (linkUnnamed(fd, target.c_str())) {
            // Linux releases the descriptor even when close reports EINTR.
            if (::close(fd) != 0 && errno != EINTR) {
                error = errno;
                // The name did not exist before the link, so removing it restores that.
                ::unlinkat(m_dirFd, target.c_str(), 0);
                throw fileWriteError(pathOf(target), error);
            }
            return true;
        }
        if (errno != EEXIST) {
            error = errno;
            ::close(fd);
            // Without /proc the named way is left, which needs none.
            if (error == ENOENT) {
                m_useUnnamed.store(false, std::memory_order_relaxed);
                return false;
            }
            throwPlacingError(pathOf(target), error);
        }
        // The folder holds earlier files (it is being filled again): from
        // here on every file replaces.
        m_replacing = true;
        ::flock(fd, LOCK_EX);
    }
    replaceWithUnnamed(fd, target);
    return true;
}

void OutputFolder::System::replaceWithUnnamed(int fd, const std::string& target)
{
    // A link is never made over a name, so the file gets a temporary one
    // and is renamed over the target: the target is the old file or the new
    // one, never a part. The descriptor is closed after the rename, which
    // keeps the temporary locked while it has its name; on the file systems
    // that have unnamed files closing reports nothing that writing did not.
    char tempName[48];
    int error = EEXIST;
    for (int attempt = 0; attempt < temporaryAttempts && error == EEXIST; ++attempt) {
        std::snprintf(tempName, sizeof tempName, ".pictorel-%08x.tmp", m_tempSerial++);
        error = linkUnnamed(fd, tempName) ? 0 : errno;
    }
    if (error == 0 && ::renameat(m_dirFd, tempName, m_dirFd, target.c_str()) != 0) {
        error = errno;
        ::unlinkat(m_dirFd, tempName, 0);
    }
    ::close(fd);
    if (error != 0) {
        throwPlacingError(pathOf(target), error);
    }
}

bool OutputFolder::System::linkUnnamed(int fd, const char* target)
{
    // Linking the descriptor itself saves the look-up of its /proc name, but
    // takes a privilege (CAP_DAC_READ_SEARCH) that most users lack.
    if (m_linkDescriptor) {
        if (::linkat(fd, "", m_dirFd, target, AT_EMPTY_PATH) == 0) {
            return true;
        }
        if (errno != ENOENT && errno != EPERM) {
            return false;
        }
        m_linkDescriptor = false;
    }
    char procPath[40];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, procPath, m_dirFd, target, AT_SYMLINK_FOLLOW) == 0;
}

void OutputFolder::System::writeNamed(const std::string& target, const void* data, std::size_t size)
{
    std::string tempName;
    const int fd = createTemporary(tempName);
    if (fd < 0) {
        throw fileCreateError(pathOf(target), errno);
    }
    // A second descriptor keeps the lock after the checked close, up to the rename.
    const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    int error = lockFd < 0 ? errno : writeAll(fd, data, size);
    if (::close(fd) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    if (error == 0 && ::renameat(m_dirFd, tempName.c_str(), m_dirFd, target.c_str()) != 0) {
        error = errno;
        ::unlinkat(m_dirFd, tempName.c_str(), 0);
        ::close(lockFd);
        throwPlacingError(pathOf(target), error);
    }
    if (error != 0) {
        ::unlinkat(m_dirFd, tempName.c_str(), 0);
    }
    if (lockFd >= 0) {
        ::close(lockFd);
    }
    if (error != 0) {
        throw fileWriteError(pathOf(target), error);
    }
}

int makePlainFolder(const std::filesystem::path& folder, bool& created)
{
    created = ::mkdir(folder.c_str(), 0777) == 0;
    if (created) {
        return 0;
    }
    const int error = errno;
    struct stat status {};
    if (error == EEXIST && ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return 0;
    }
    return error;
}

bool writeIntoDevice(const std::filesystem::path& file, std::string_view bytes)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
        return false;
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        throw fileCreateError(file, errno);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ::ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            const int error = errno;
            ::close(fd);
            throw fileWriteError(file, error);
        }
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
    return true;
}

}  // namespace pictorel
