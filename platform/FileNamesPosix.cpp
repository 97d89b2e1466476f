/*
 * POSIX forms of the file name functions: paths are bytes, so UTF-8 text passes through unchanged,
 * names are case-sensitive and no device names exist.
 */
#include "platform/FileNames.h"

#include <climits>
#include <system_error>

namespace pictorel {

std::filesystem::path pathFromUtf8(std::string_view text) { return std::string(text); }

std::string pathToUtf8(const std::filesystem::path& path) { return path.native(); }

std::string genericPathToUtf8(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path fullPath(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    // When absolute() fails, the path is normalized as given, so a relative path may come back
    // relative.
    return (error ? path : full).lexically_normal();
}

bool isPlainFileName(std::string_view name)
{
    // The two-character view is needed because a plain "/\0" literal would end at the NUL.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string plainFileName(std::string_view name)
{
    if (name == "." || name == "..") {
        return {};
    }
    std::string plain(name);
    for (char& c : plain) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    return plain;
}

// Counts bytes, not characters, against NAME_MAX.
bool isTooLongFileName(std::string_view name) { return name.size() > NAME_MAX; }

std::string deviceNameIn(const std::filesystem::path&) { return {}; }

std::string fileNameKey(std::string_view name) { return std::string(name); }

}  // namespace pictorel
