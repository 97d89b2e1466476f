#include "platform/Console.h"

namespace pictorel {

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

void prepareStandardStreams() {}

}  // namespace pictorel
