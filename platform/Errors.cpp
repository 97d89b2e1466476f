#include "platform/Errors.h"

#include <cstring>
#include <system_error>

namespace pictorel {

std::string SystemErrorText(int errorNumber)
{
    // strerror follows LC_MESSAGES, which the programs set from the environment.
    return std::strerror(errorNumber);
}

std::string FullPathText(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error) {
        full = path;
    }
    return full.lexically_normal().string();
}

EPictorelError FileOpenError(const std::filesystem::path& file, int errorNumber)
{
    return EPictorelError("Datei " + FullPathText(file) + " kann nicht geöffnet werden. " +
                          SystemErrorText(errorNumber));
}

EPictorelError FileReadError(const std::filesystem::path& file, int errorNumber)
{
    return EPictorelError("Datei " + FullPathText(file) + " kann nicht gelesen werden. " +
                          SystemErrorText(errorNumber));
}

EPictorelError FileCreateError(const std::filesystem::path& file, int errorNumber)
{
    return EPictorelError("Datei \"" + FullPathText(file) + "\" kann nicht erstellt werden. " +
                          SystemErrorText(errorNumber));
}

EPictorelError FileWriteError(const std::filesystem::path& file, int errorNumber)
{
    return EPictorelError("Datei \"" + FullPathText(file) + "\" kann nicht geschrieben werden. " +
                          SystemErrorText(errorNumber));
}

EPictorelError StreamWriteError() { return EPictorelError("Stream-Schreibfehler"); }

}  // namespace pictorel
