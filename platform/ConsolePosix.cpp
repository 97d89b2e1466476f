/*
 * POSIX forms of the console functions: arguments and text pass through as bytes, and a terminal
 * is found by isatty and measured by ioctl.
 */
#include "platform/Console.h"

#include <csignal>

#include <sys/ioctl.h>
#include <unistd.h>

namespace pictorel {

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

void prepareStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }

bool writeText(std::FILE* stream, std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

bool terminalClearsLines(std::FILE*) { return true; }

unsigned terminalColumns(std::FILE* stream)
{
    winsize size{};
    // A failed ioctl, as on a pipe or a file, gives 0 columns.
    return ::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace pictorel
