/*
 * Reads the program's path from the /proc/self/exe link, turning a failed read into
 * programPathError.
 */
#include "platform/ProgramPath.h"

#include <system_error>

#include "platform/Errors.h"

namespace pictorel {

std::filesystem::path programPath()
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw programPathError(error.value());
    }
    return path;
}

}  // namespace pictorel
