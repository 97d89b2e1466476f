#include "pack/OutputClash.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "pack/Messages.h"
#include "pack/PackFolders.h"
#include "pack/PackFormats.h"
#include "platform/Errors.h"
#include "platform/FileNames.h"
#include "platform/OutputFile.h"

namespace pictorel {

namespace {

namespace fs = std::filesystem;

// The path with every link and "." or ".." resolved as far as it exists.
fs::path resolved(const fs::path& path)
{
    fs::path full = fullPath(path);
    // std::filesystem reads Windows' "\\?\", "\\.\" and network paths as
    // paths on the current drive.
    if (pathToUtf8(full).starts_with("\\\\")) {
        return full;
    }
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(full, error);
    return error ? full : canonical;
}

bool samePlace(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    return error ? resolved(a) == resolved(b) : same;
}

// Whether `file` is a file the pack writes into one of its folders.
bool inPack(const fs::path& file, const PackRequest& request)
{
    const fs::path target = resolved(file);
    const std::string name = pathToUtf8(target.filename());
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
    throw PictorelError(sameOutputText(output, other));
}

}  // namespace

// Windows gives a device for such a name in any folder, whatever follows:
// the output would go nowhere or fail on odd terms half-way.
void refuseDeviceNames(const fs::path& out, const std::optional<fs::path>& report)
{
    for (const fs::path& output : {out, report && *report != "-" ? *report : fs::path()}) {
        const std::string device = deviceNameIn(output);
        const std::string path = pathToUtf8(output);
        if (!device.empty()) {
            throw PictorelError(deviceNameText(device, path));
        }
    }
}

void refuseOverlappingOutputs(std::span<const Chart> charts, const PackRequest& request,
                              const std::optional<fs::path>& report)
{
    const bool toFile = report && *report != "-";
    for (const Chart& chart : charts) {
        if (toFile && samePlace(*report, chart.file)) {
            refuse(*report, chart.file);
        }
        if (inPack(chart.file, request)) {
            throw PictorelError(chartInPackText(chart.file));
        }
    }
    if (toFile && inPack(*report, request)) {
        throw PictorelError(reportInPackText(*report));
    }
}

void checkReportFile(const fs::path& file)
{
    if (file == "-") {
        return;
    }
    const fs::path target = resolved(file);
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    if (fs::is_directory(status)) {
        throw fileCreateError(target, EISDIR);
    }
    if (fs::exists(status)) {
        return;
    }
    const fs::file_status folder = fs::status(target.parent_path(), error);
    if (!fs::exists(folder)) {
        throw fileCreateError(target, ENOENT);
    }
    if (!fs::is_directory(folder)) {
        throw fileCreateError(target, ENOTDIR);
    }
}

void writeReportFile(const fs::path& file, std::string_view bytes)
{
    if (file == "-") {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
            std::fflush(stdout) != 0) {
            // A reader that has gone (`| head`) wants no more: stop quietly,
            // as the listings on standard output do.
            if (errno == EPIPE) {
                return;
            }
            throw streamWriteError();
        }
        return;
    }
    if (!writeIntoDevice(file, bytes)) {
        writeWholeFile(resolved(file), bytes);
    }
}

}  // namespace pictorel
