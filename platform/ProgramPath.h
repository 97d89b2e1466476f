// The running program's own file.
#pragma once

#include <filesystem>

namespace pictorel {

// The full path of the running program's file, as the system tells it. Throws
// PictorelError when the system does not tell it.
std::filesystem::path programPath();

}  // namespace pictorel
