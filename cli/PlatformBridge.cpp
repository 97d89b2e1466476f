/*
 * Forwards text conversion and path display to utf16ToUtf8 and fullPathText. Creates folders,
 * turning std::filesystem or POSIX errors into a PictorelError that carries the system's text.
 * Writes whole files through OutputFolder. Both folder functions report whether they made the
 * folder themselves, so that a caller can say so.
 */
#include "cli/PlatformBridge.h"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

#include "platform/Errors.h"
#include "platform/OutputFile.h"
#include "text/Encoding.h"

namespace pictorel {

namespace {

PictorelError folderCreateError(const std::filesystem::path& folder, int errorNumber)
{
    return PictorelError("Ordner \"" + fullPathText(folder) + "\" kann nicht angelegt werden. " +
                         systemErrorText(errorNumber));
}

}  // namespace

std::string utf8Of(std::u16string_view text) { return utf16ToUtf8(text); }

std::string pathText(const std::filesystem::path& path) { return fullPathText(path); }

bool makeFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    // create_directories gives false for a folder that already exists, so only a real failure,
    // seen in `error`, throws.
    const bool made = std::filesystem::create_directories(folder, error);
    if (error) {
        throw folderCreateError(folder, error.value());
    }
    return made;
}

bool makeColumnFolder(const std::filesystem::path& out, const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (error) {
        throw folderCreateError(folder, error.value());
    }
    // A single mkdir is used, not create_directories, so that a link or file already at the
    // column's place is neither followed nor accepted. The mode 0777 is narrowed by the process's
    // umask.
    if (::mkdir(folder.c_str(), 0777) == 0) {
        return true;
    }
    // errno is saved before lstat can overwrite it, so the thrown message names mkdir's failure.
    const int mkdirError = errno;
    struct stat status {};
    // lstat does not follow links, so only a real folder already there counts as success. A link
    // or a file keeps the EEXIST error and throws.
    if (mkdirError == EEXIST && ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return false;
    }
    throw folderCreateError(folder, mkdirError);
}

void writeWholeFile(const std::filesystem::path& file, std::string_view bytes)
{
    const std::filesystem::path parent = file.parent_path();
    // A bare file name has an empty parent, which is taken as the current folder.
    OutputFolder folder(parent.empty() ? std::filesystem::path(".") : parent);
    folder.writeFile(file.filename().string(), bytes.data(), bytes.size());
}

}  // namespace pictorel
