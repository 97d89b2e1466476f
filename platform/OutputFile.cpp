#include "platform/OutputFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"

namespace pictorel {

namespace {

constexpr int TemporaryAttempts = 100;

bool IsSingleFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// Writes everything, going on after short writes and interruptions; 0 or errno.
int WriteAll(int fd, const void* data, std::size_t size)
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

}  // namespace

TOutputFolder::TOutputFolder(std::filesystem::path folder) : Path(std::move(folder))
{
    DirFd = ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DirFd < 0) {
        OpenError = errno;
    }
    TempSerial = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                       (::getpid() << 16));
}

TOutputFolder::~TOutputFolder()
{
    if (DirFd >= 0) {
        ::close(DirFd);
    }
}

std::filesystem::path TOutputFolder::PathOf(std::string_view name) const
{
    std::string text = Path.native();
    text += '/';
    for (const char c : name) {
        if (c == '\0') {
            text += "\xEF\xBF\xBD";
        } else {
            text += c;
        }
    }
    return text;
}

int TOutputFolder::CreateTemporary(std::string& tempName)
{
    // The ".tmp" ending keeps it apart from every name the program writes.
    char buffer[48];
    for (int attempt = 0; attempt < TemporaryAttempts; ++attempt) {
        std::snprintf(buffer, sizeof buffer, ".pictorel-%08x.tmp", TempSerial++);
        const int fd =
            ::openat(DirFd, buffer, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            tempName = buffer;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

void TOutputFolder::WriteFile(std::string_view name, const void* data, std::size_t size)
{
    if (!IsSingleFileName(name)) {
        throw FileCreateError(PathOf(name), EINVAL);
    }
    if (DirFd < 0) {
        throw FileCreateError(PathOf(name), OpenError);
    }
    const std::string target(name);
    if (UseUnnamed && WriteUnnamed(target, data, size)) {
        return;
    }
    WriteNamed(target, data, size);
}

bool TOutputFolder::WriteUnnamed(const std::string& target, const void* data, std::size_t size)
{
    const int fd = ::openat(DirFd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0) {
        // File systems without unnamed files.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            UseUnnamed = false;
            return false;
        }
        throw FileCreateError(PathOf(target), errno);
    }
    int error = WriteAll(fd, data, size);
    if (error != 0) {
        ::close(fd);
        throw FileWriteError(PathOf(target), error);
    }
    char procPath[40];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, procPath, DirFd, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        error = errno;
        ::close(fd);
        // The name is taken (the folder is probably being filled again), or
        // /proc is missing: the named way replaces and needs no /proc.
        if (error == EEXIST || error == ENOENT) {
            UseUnnamed = false;
            return false;
        }
        throw FileCreateError(PathOf(target), error);
    }
    // Linux releases the descriptor even when close reports EINTR.
    if (::close(fd) != 0 && errno != EINTR) {
        error = errno;
        // The name did not exist before the link, so removing it restores that.
        ::unlinkat(DirFd, target.c_str(), 0);
        throw FileWriteError(PathOf(target), error);
    }
    return true;
}

void TOutputFolder::WriteNamed(const std::string& target, const void* data, std::size_t size)
{
    std::string tempName;
    const int fd = CreateTemporary(tempName);
    if (fd < 0) {
        throw FileCreateError(PathOf(target), errno);
    }
    int error = WriteAll(fd, data, size);
    if (::close(fd) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(DirFd, tempName.c_str(), 0);
        throw FileWriteError(PathOf(target), error);
    }
    if (::renameat(DirFd, tempName.c_str(), DirFd, target.c_str()) != 0) {
        error = errno;
        ::unlinkat(DirFd, tempName.c_str(), 0);
        throw FileCreateError(PathOf(target), error);
    }
}

}  // namespace pictorel
