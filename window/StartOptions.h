// What the window prints instead of opening: its help, its version, or
// what is wrong with its arguments. The man page is made from the help text.
#pragma once

#include <optional>
#include <string>

namespace pictorel {

// What to print instead of opening the window, and the exit status.
struct StartAnswer {
    std::string text;
    // 0: the help or version, for standard output; 2: wrong use, for
    // standard error.
    int exitCode = 0;
};

// The help text for "-h" or "--help", the version for "--version" as the
// only argument; a German message for any other argument, which the window
// does not take. Nothing without arguments: the window opens.
std::optional<StartAnswer> startOptionAnswer(int argc, const char* const argv[]);

}  // namespace pictorel
