#include "platform/TextFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/Errors.h"
#include "platform/InputFile.h"

namespace pictorel {

namespace {

// The whole file in memory of its own; one byte past the limit is enough to
// know the file is too large.
FileBytes readWhole(InputFile& input, std::uint64_t sizeLimit)
{
    // One byte more than a regular file holds, so that the read that finds
    // its end needs no larger buffer.
    const std::uint64_t wanted = input.isRegular() ? input.size() + 1 : 1 << 16;
    std::size_t capacity = static_cast<std::size_t>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(wanted, sizeLimit + 1)));
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    adviseHugePages(buffer.get(), capacity);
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
        const std::size_t got = input.read(buffer.get() + size, capacity - size);
        if (got == 0) {
            break;
        }
        size += got;
        if (size > sizeLimit) {
            throw fileTooLargeError(input.path(), sizeLimit);
        }
    }
    std::shared_ptr<const char[]> owner(std::move(buffer));
    const std::string_view bytes(owner.get(), size);
    return FileBytes{bytes, std::move(owner)};
}

}  // namespace

FileBytes readFileBytes(const std::filesystem::path& file, std::uint64_t sizeLimit)
{
    InputFile input(file);
    return readWhole(input, sizeLimit);
}

FileBytes mapFileBytes(const std::filesystem::path& file, std::uint64_t sizeLimit)
{
    InputFile input(file);
    if (!input.isRegular() || input.size() == 0) {
        return readWhole(input, sizeLimit);
    }
    if (input.size() > sizeLimit) {
        throw fileTooLargeError(file, sizeLimit);
    }
    FileBytes mapped = input.map();
    return mapped.owner ? std::move(mapped) : readWhole(input, sizeLimit);
}

}  // namespace pictorel
