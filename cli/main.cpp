// pictorel-cli: the vendor columns and the emoji pack export from a shell.
#include <clocale>
#include <cstdio>

#include "cli/CommandLine.h"
#include "platform/Console.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    pictorel::prepareStandardStreams();
    return pictorel::runCommandLine(pictorel::commandLineArguments(argc, argv), stdout, stderr);
}
