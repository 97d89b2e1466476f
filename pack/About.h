// What both programs say for --version: the version, the licence and whose
// the pictures are.
#pragma once

#include <string>
#include <string_view>

namespace pictorel {

// "PROGRAM VERSION" and the notice, each line ending in "\n".
inline std::string versionText(std::string_view program)
{
    return std::string(program) + " " PICTOREL_VERSION
                                  "\n"
                                  "Copyright (c) 2026 Pictorel maintainers\n"
                                  "Lizenz: MIT <https://opensource.org/licenses/MIT>\n"
                                  "Die Bilder eines Pakets gehören ihren Herstellern; für sie "
                                  "gelten deren Bedingungen.\n";
}

}  // namespace pictorel
