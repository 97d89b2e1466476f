#include "pack/PackFolders.h"

#include <system_error>

#include "platform/FileNames.h"
#include "platform/InputFile.h"

namespace pictorel {

PictorelError folderCreateError(const std::filesystem::path& folder, int errorNumber)
{
    return PictorelError("Ordner \"" + fullPathText(folder) + "\" kann nicht angelegt werden. " +
                         systemErrorText(errorNumber));
}

bool createFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    const bool created = std::filesystem::create_directories(folder, error);
    if (error) {
        throw folderCreateError(folder, error.value());
    }
    return created;
}

bool createOwnFolder(const std::filesystem::path& parent, const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) {
        throw folderCreateError(folder, error.value());
    }
    bool created = false;
    if (const int folderError = makePlainFolder(folder, created)) {
        throw folderCreateError(folder, folderError);
    }
    return created;
}

void writeWholeFile(const std::filesystem::path& file, std::string_view bytes)
{
    const std::filesystem::path parent = file.parent_path();
    OutputFolder folder(parent.empty() ? std::filesystem::path(".") : parent);
    folder.writeFile(pathToUtf8(file.filename()), bytes.data(), bytes.size());
}

void writeChangedFile(OutputFolder& folder, std::string_view name, const void* data,
                      std::size_t size)
{
    if (!fileHolds(folder.pathOf(name), data, size)) {
        folder.writeFile(name, data, size);
    }
}

}  // namespace pictorel
