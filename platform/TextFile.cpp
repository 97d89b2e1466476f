#include "platform/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "text/DocumentDecoder.h"

namespace pictorel {

namespace {

class FileHandle {
public:
    explicit FileHandle(int fd) : descriptor(fd) {}
    ~FileHandle() { ::close(descriptor); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int descriptor;
};

// Feeds the whole file to the decoder, or as much of it as can still matter.
void readInto(const std::filesystem::path& file, std::size_t chunkSize, bool normalized,
              std::uint64_t sizeLimit, std::u16string& text)
{
    // Opened without waiting: a named pipe that nobody writes to would block the
    // open for ever. Reads block again, so a pipe with a writer is read whole,
    // and one without gives the empty document.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        throw fileOpenError(file, errno);
    }
    FileHandle handle(descriptor);
    struct stat status {};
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
    const bool regular = S_ISREG(status.st_mode);
    const std::uint64_t expected = regular ? static_cast<std::uint64_t>(status.st_size) : 0;
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);

    DocumentDecoder decoder(normalized, std::min(expected, sizeLimit));
    // A small file needs no piece of full size.
    const std::uint64_t pieceSize = std::max<std::uint64_t>(
        1, regular ? std::min<std::uint64_t>(chunkSize, expected + 1) : chunkSize);
    std::vector<char> chunk(static_cast<std::size_t>(pieceSize));
    std::uint64_t total = 0;
    while (decoder.wantsMore()) {
        // One byte past the limit is enough to know the file is too large.
        const std::uint64_t room = sizeLimit - total;
        const std::size_t want =
            room < chunk.size() ? static_cast<std::size_t>(room) + 1 : chunk.size();
        const ssize_t got = ::read(descriptor, chunk.data(), want);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw fileReadError(file, errno);
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::uint64_t>(got);
        if (total > sizeLimit) {
            throw fileTooLargeError(file, sizeLimit);
        }
        decoder.feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    }
    text = decoder.finish();
}

}  // namespace

std::u16string readTextFile(const std::filesystem::path& file, std::uint64_t sizeLimit)
{
    std::u16string text;
    readInto(file, 1 << 20, false, sizeLimit, text);
    return text;
}

std::u16string readNormalizedTextFile(const std::filesystem::path& file, std::size_t chunkSize,
                                      std::uint64_t sizeLimit)
{
    std::u16string text;
    readInto(file, chunkSize, true, sizeLimit, text);
    return text;
}

}  // namespace pictorel
