#include "pack/OutputClash.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pack/PackFolders.h"
#include "pack/PackFormats.h"
#include "platform/Errors.h"

namespace pictorel {

namespace {

namespace fs = std::filesystem;

// The path with every link and "." or ".." resolved as far as it exists.
fs::path resolved(const fs::path& path)
{
    std::error_code error;
    fs::path full = fs::weakly_canonical(fs::absolute(path), error);
    return error ? fs::absolute(path).lexically_normal() : full;
}

bool samePlace(const fs::path& a, const fs::path& b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    return resolved(a) == resolved(b);
}

// Whether `file` is a file the pack writes into one of its folders.
bool inPack(const fs::path& file, const PackRequest& request)
{
    const fs::path target = resolved(file);
    const std::string name = target.filename().string();
    bool packName = name.ends_with(".png");
    for (const PackFormat format : request.formats) {
        packName = packName || name == indexFileName(format);
    }
    if (!packName) {
        return false;
    }
    for (const ColumnRequest& column : request.columns) {
        std::vector<fs::path> folders{column.folder};
        for (const int size : request.sizes) {
            folders.push_back(column.folder / std::to_string(size));
        }
        for (const fs::path& folder : folders) {
            if (samePlace(target.parent_path(), folder)) {
                return true;
            }
        }
    }
    return false;
}

[[noreturn]] void refuse(const fs::path& output, const fs::path& other)
{
    throw PictorelError("Die Ausgabe " + fullPathText(output) + " w\u00E4re dieselbe Datei wie " +
                        fullPathText(other) + "; nichts wurde geschrieben.");
}

}  // namespace

void refuseOverlappingOutputs(std::span<const Chart> charts, const PackRequest& request,
                              const std::optional<fs::path>& report)
{
    const bool toFile = report && *report != "-";
    for (const Chart& chart : charts) {
        if (toFile && samePlace(*report, chart.file)) {
            refuse(*report, chart.file);
        }
        if (inPack(chart.file, request)) {
            throw PictorelError("Die Emoji-Tabelle " + fullPathText(chart.file) +
                                " liegt im Paketordner und w\u00FCrde \u00FCberschrieben; "
                                "nichts wurde geschrieben.");
        }
    }
    if (toFile && inPack(*report, request)) {
        refuse(*report, resolved(*report));
    }
}

void writeReportFile(const fs::path& file, std::string_view bytes)
{
    if (file == "-") {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
            std::fflush(stdout) != 0) {
            throw streamWriteError();
        }
        return;
    }
    const fs::path target = resolved(file);
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
        !S_ISDIR(status.st_mode)) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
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
        return;
    }
    writeWholeFile(target, bytes);
}

}  // namespace pictorel
