#include "platform/TextFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"

namespace pictorel {

namespace {

class FileHandle {
public:
    explicit FileHandle(int fd) : descriptor(fd) {}
    ~FileHandle()
    {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int descriptor;
};

// Opens the file for reading, refusing folders. Opened without waiting: a
// named pipe that nobody writes to would block the open for ever. Reads block
// again, so a pipe with a writer is read whole, and one without gives the
// empty document.
int openForReading(const std::filesystem::path& file, struct stat& status)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        throw fileOpenError(file, errno);
    }
    FileHandle handle(descriptor);
    if (::fstat(descriptor, &status) != 0) {
        throw fileOpenError(file, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        throw fileOpenError(file, EISDIR);
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw fileOpenError(file, errno);
    }
    handle.descriptor = -1;
    return descriptor;
}

// Reads up to `count` bytes, retrying when interrupted; 0 at the end.
std::size_t readSome(const std::filesystem::path& file, int descriptor, char* to, std::size_t count)
{
    for (;;) {
        const ssize_t got = ::read(descriptor, to, count);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            throw fileReadError(file, errno);
        }
    }
}

// Huge pages under a chart-sized buffer: first touching that many small pages
// costs several times more than reading the file into them.
void askForHugePages(const char* data, std::size_t bytes)
{
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(hugePage - 1);
    if (end > first) {
        ::madvise(reinterpret_cast<void*>(first), end - first,  // NOLINT(performance-no-int-to-ptr)
                  MADV_HUGEPAGE);
    }
}

// The whole file in memory of its own; one byte past the limit is enough to
// know the file is too large.
FileBytes readWhole(const std::filesystem::path& file, int descriptor, const struct stat& status,
                    std::uint64_t sizeLimit)
{
    const bool regular = S_ISREG(status.st_mode);
    // One byte more than a regular file holds, so that the read that finds
    // its end needs no larger buffer.
    const std::uint64_t wanted = regular ? static_cast<std::uint64_t>(status.st_size) + 1 : 1 << 16;
    std::size_t capacity = static_cast<std::size_t>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(wanted, sizeLimit + 1)));
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    askForHugePages(buffer.get(), capacity);
    std::size_t size = 0;
    for (;;) {
        if (size == capacity) {
            // Grown meanwhile, or not a regular file: make room as it comes.
            const std::size_t larger = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::uint64_t(capacity) * 2, sizeLimit + 1));
            auto grown = std::make_unique_for_overwrite<char[]>(larger);
            std::memcpy(grown.get(), buffer.get(), size);
            buffer = std::move(grown);
            capacity = larger;
        }
        const std::size_t got = readSome(file, descriptor, buffer.get() + size, capacity - size);
        if (got == 0) {
            break;
        }
        size += got;
        if (size > sizeLimit) {
            throw fileTooLargeError(file, sizeLimit);
        }
    }
    std::shared_ptr<const char[]> owner(std::move(buffer));
    const std::string_view bytes(owner.get(), size);
    return FileBytes{bytes, std::move(owner)};
}

// The mappings a read past whose end (the file was truncated meanwhile) ends
// the program with a message rather than a bare SIGBUS: one per chart a run
// maps, a few at most.
struct GuardedMapping {
    std::atomic<const char*> begin{nullptr};
    std::atomic<const char*> end{nullptr};
    char message[4096] = {};
    std::size_t messageLength = 0;
};
GuardedMapping guarded[8];

void onBusError(int signal, siginfo_t* info, void*)
{
    const char* address = static_cast<const char*>(info->si_addr);
    for (const GuardedMapping& mapping : guarded) {
        const char* begin = mapping.begin.load();
        if (begin != nullptr && address >= begin && address < mapping.end.load()) {
            [[maybe_unused]] const ssize_t written =
                ::write(STDERR_FILENO, mapping.message, mapping.messageLength);
            ::_exit(EXIT_FAILURE);
        }
    }
    // Not ours: the default action, once the handler returns.
    ::signal(signal, SIG_DFL);
}

// The slot that now guards the mapping, or nullptr when every slot is taken.
GuardedMapping* guardMapping(const std::filesystem::path& file, const char* begin, std::size_t size)
{
    for (GuardedMapping& mapping : guarded) {
        if (mapping.begin.load() != nullptr) {
            continue;
        }
        const std::string message = "Datei " + fullPathText(file) +
                                    " kann nicht gelesen werden. Sie wurde beim Lesen gekürzt.\n";
        mapping.messageLength = std::min(message.size(), sizeof mapping.message);
        std::memcpy(mapping.message, message.data(), mapping.messageLength);
        mapping.end.store(begin + size);
        mapping.begin.store(begin);
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, nullptr);
        return &mapping;
    }
    return nullptr;
}

}  // namespace

FileBytes readFileBytes(const std::filesystem::path& file, std::uint64_t sizeLimit)
{
    struct stat status {};
    const FileHandle handle(openForReading(file, status));
    return readWhole(file, handle.descriptor, status, sizeLimit);
}

FileBytes mapFileBytes(const std::filesystem::path& file, std::uint64_t sizeLimit)
{
    struct stat status {};
    const FileHandle handle(openForReading(file, status));
    if (!S_ISREG(status.st_mode) || status.st_size == 0) {
        return readWhole(file, handle.descriptor, status, sizeLimit);
    }
    if (static_cast<std::uint64_t>(status.st_size) > sizeLimit) {
        throw fileTooLargeError(file, sizeLimit);
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void* mapped =
        ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, handle.descriptor, 0);
    if (mapped == MAP_FAILED) {
        return readWhole(file, handle.descriptor, status, sizeLimit);
    }
    const char* begin = static_cast<const char*>(mapped);
    GuardedMapping* guard = guardMapping(file, begin, size);
    if (guard == nullptr) {
        ::munmap(mapped, size);
        return readWhole(file, handle.descriptor, status, sizeLimit);
    }
    std::shared_ptr<const char> owner(begin, [size, guard](const char* data) {
        guard->begin.store(nullptr);
        ::munmap(const_cast<char*>(data), size);
    });
    return FileBytes{std::string_view(begin, size), std::move(owner)};
}

}  // namespace pictorel
