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

namespace {

enum class PathStyle { Bare, Quoted };

// "Datei <path> kann nicht <verb> werden. <system text>"
PictorelError fileError(const std::filesystem::path& file, PathStyle style, const char* verb,
                        int errorNumber)
{
    const std::string quote = style == PathStyle::Quoted ? "\"" : "";
    return PictorelError("Datei " + quote + fullPathText(file) + quote + " kann nicht " + verb +
                         " werden. " + systemErrorText(errorNumber));
}

}  // namespace

PictorelError fileOpenError(const std::filesystem::path& file, int errorNumber)
{
    return fileError(file, PathStyle::Bare, "geöffnet", errorNumber);
}

PictorelError fileReadError(const std::filesystem::path& file, int errorNumber)
{
    return fileError(file, PathStyle::Bare, "gelesen", errorNumber);
}

PictorelError fileCreateError(const std::filesystem::path& file, int errorNumber)
{
    return fileError(file, PathStyle::Quoted, "erstellt", errorNumber);
}

PictorelError fileWriteError(const std::filesystem::path& file, int errorNumber)
{
    return fileError(file, PathStyle::Quoted, "geschrieben", errorNumber);
}

PictorelError streamWriteError() { return PictorelError("Stream-Schreibfehler"); }

PictorelError fileTooLargeError(const std::filesystem::path& file, std::uint64_t limitBytes)
{
    static constexpr const char* units[] = {"GiB", "MiB", "KiB"};
    std::string limit = std::to_string(limitBytes) + " Byte";
    for (int k = 0; k < 3; ++k) {
        const std::uint64_t unit = std::uint64_t(1) << (10 * (3 - k));
        if (limitBytes != 0 && limitBytes % unit == 0) {
            limit = std::to_string(limitBytes / unit) + " " + units[k];
            break;
        }
    }
    return PictorelError("Datei " + fullPathText(file) + " ist größer als " + limit +
                         " und wird nicht gelesen.");
}

PictorelError fileReadMemoryError(const std::filesystem::path& file)
{
    return PictorelError("Nicht genug Arbeitsspeicher, um Datei " + fullPathText(file) +
                         " zu lesen.");
}

PictorelError fileCreateMemoryError(const std::filesystem::path& file)
{
    return PictorelError("Nicht genug Arbeitsspeicher, um Datei \"" + fullPathText(file) +
                         "\" zu erstellen.");
}

}  // namespace pictorel
