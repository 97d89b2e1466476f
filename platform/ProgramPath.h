// The running program's own file.
#pragma once

#include <filesystem>

namespace pictorel {

// The full path of the running program's file (from /proc/self/exe). Throws
// PictorelError when the system does not tell it.
std::filesystem::path programPath();

}  // namespace pictorel
