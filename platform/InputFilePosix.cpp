#include "platform/InputFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"

namespace pictorel {

namespace {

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
        const std::string message = fileCutText(file);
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

InputFile::InputFile(const std::filesystem::path& file) : m_file(file)
{
    // Reads block again after opening, so a pipe with a writer is read whole.
    const int descriptor = file == standardInputName
                               ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                               : ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        throw fileOpenError(file, errno);
    }
    m_handle = descriptor;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        throw fileOpenError(file, error);
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    const int error = S_ISDIR(status.st_mode)                                               ? EISDIR
                      : flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0 ? errno
                                                                                            : 0;
    if (error != 0) {
        ::close(descriptor);
        throw fileOpenError(file, error);
    }
    m_regular = S_ISREG(status.st_mode);
    m_size = m_regular ? static_cast<std::uint64_t>(status.st_size) : 0;
}

InputFile::~InputFile() { ::close(static_cast<int>(m_handle)); }

std::size_t InputFile::read(char* to, std::size_t count)
{
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(m_handle), to, count);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            throw fileReadError(m_file, errno);
        }
    }
}

// Whoever writes to the file meanwhile may change the bytes; should it shrink,
// a read past its new end ends the program with a German message naming the
// file, for as long as the mapping lives.
FileBytes InputFile::map()
{
    const auto size = static_cast<std::size_t>(m_size);
    void* mapped =
        ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, static_cast<int>(m_handle), 0);
    if (mapped == MAP_FAILED) {
        return {};
    }
    const char* begin = static_cast<const char*>(mapped);
    GuardedMapping* guard = guardMapping(m_file, begin, size);
    if (guard == nullptr) {
        ::munmap(mapped, size);
        return {};
    }
    std::shared_ptr<const char> owner(begin, [size, guard](const char* data) {
        guard->begin.store(nullptr);
        ::munmap(const_cast<char*>(data), size);
    });
    return FileBytes{std::string_view(begin, size), std::move(owner)};
}

bool fileHolds(const std::filesystem::path& file, const void* data, std::size_t size)
{
    // Without waiting for a writer, should a pipe have that name.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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

void adviseHugePages(void* data, std::size_t bytes)
{
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::size_t lead = (hugePage - start % hugePage) % hugePage;
    if (bytes <= lead) {
        return;
    }
    const std::size_t length = (bytes - lead) & ~(hugePage - 1);
    if (length > 0) {
        ::madvise(static_cast<char*>(data) + lead, length, MADV_HUGEPAGE);
    }
}

}  // namespace pictorel
