// Prints pictorel-cli's manual page; run while building the package.
#include <cstdio>

#include "cli/CommandLine.h"

int main() { return std::fputs(pictorel::manualPage().c_str(), stdout) < 0 ? 1 : 0; }
