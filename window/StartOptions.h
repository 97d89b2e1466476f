// What the window prints instead of opening: its help and its version. The
// man page is made from this help text.
#pragma once

#include <optional>
#include <string>

namespace pictorel {

// The help text for "-h" or "--help", the version line for "--version" as
// the only argument; nothing otherwise: the window opens.
std::optional<std::string> startOptionText(int argc, const char* const argv[]);

}  // namespace pictorel
