// The command line's arguments and standard streams.
#pragma once

#include <string>
#include <vector>

namespace pictorel {

// The arguments after the program's name, in UTF-8. On Windows they come from
// the wide command line, whatever the code page; `argv` is used elsewhere.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Makes stdout and stderr carry the program's UTF-8 text unchanged: on
// Windows in binary mode (LF stays LF on pipes and in files), with a console
// set to show UTF-8. Elsewhere nothing needs doing.
void prepareStandardStreams();

}  // namespace pictorel
