/*
 * Checks write and search permission with access(); an empty path gives false.
 */
#include "platform/FolderAccess.h"

#include <unistd.h>

namespace pictorel {

bool canWriteIn(const std::filesystem::path& folder)
{
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace pictorel
