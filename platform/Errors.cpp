#include "platform/Errors.h"

#include <cstring>
#include <system_error>

namespace pictorel {

std::string systemErrorText(int errorNumber)
{
    // strerror follows LC_MESSAGES, which the programs set from the environment.
    return std::strerror(errorNumber);
}

std::string fullPathText(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error) {
        full = path;
    }
    return full.lexically_normal().string();
}

PictorelError fileOpenError(const std::filesystem::path& file, int errorNumber)
{
    return PictorelError("Datei " + fullPathText(file) + " kann nicht geöffnet werden. " +
                         systemErrorText(errorNumber));
}

PictorelError fileReadError(const std::filesystem::path& file, int errorNumber)
{
    return PictorelError("Datei " + fullPathText(file) + " kann nicht gelesen werden. " +
                         systemErrorText(errorNumber));
}

PictorelError fileCreateError(const std::filesystem::path& file, int errorNumber)
{
    return PictorelError("Datei \"" + fullPathText(file) + "\" kann nicht erstellt werden. " +
                         systemErrorText(errorNumber));
}

PictorelError fileWriteError(const std::filesystem::path& file, int errorNumber)
{
    return PictorelError("Datei \"" + fullPathText(file) + "\" kann nicht geschrieben werden. " +
                         systemErrorText(errorNumber));
}

PictorelError streamWriteError() { return PictorelError("Stream-Schreibfehler"); }

}  // namespace pictorel
