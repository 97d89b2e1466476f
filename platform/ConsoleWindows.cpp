#include "platform/Console.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include "platform/FileNames.h"

namespace pictorel {

std::vector<std::string> commandLineArguments(int, char**)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int k = 1; wide != nullptr && k < count; ++k) {
        arguments.push_back(pathToUtf8(std::filesystem::path(wide[k])));
    }
    LocalFree(wide);
    return arguments;
}

void prepareStandardStreams()
{
    // Text mode would turn every LF into CR LF and its code page conversion
    // would garble UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

}  // namespace pictorel
