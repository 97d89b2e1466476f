// Start-up: the main window and its message loop. A first argument names the
// chart to read instead of the one beside the program.
#include <windows.h>

#include <shellapi.h>

#include <filesystem>

#include "win32window/MainWindow.h"

namespace {

std::filesystem::path chartArgument()
{
    int count = 0;
    PWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::filesystem::path chart;
    if (arguments != nullptr && count > 1) {
        chart = arguments[1];
    }
    LocalFree(arguments);
    return chart;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int show)
{
    return pictorel::win32::runMainWindow(instance, show, chartArgument());
}
