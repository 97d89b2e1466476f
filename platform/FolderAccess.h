// Whether the running user may write into a folder.
#pragma once

#include <filesystem>

namespace pictorel {

// True when the user may create files in `folder`; false for a missing folder
// and on any error.
bool canWriteIn(const std::filesystem::path& folder);

}  // namespace pictorel
