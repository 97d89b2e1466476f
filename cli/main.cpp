// pictorel-cli: the vendor columns and the emoji pack export from a shell.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> args(argv + 1, argv + argc);
    return pictorel::runCommandLine(args, stdout, stderr);
}
