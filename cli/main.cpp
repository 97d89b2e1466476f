// pictorel-cli: the vendor columns and the emoji pack export from a shell.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
#ifdef SIGPIPE
    // Output piped into `head` that has ended: the pack is still written
    // whole, only what is printed goes nowhere.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    return pictorel::runCommandLine(args, stdout, stderr);
}
