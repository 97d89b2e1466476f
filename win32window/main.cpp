// Start-up: the main window and its message loop.
#include <windows.h>

#include "win32window/MainWindow.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int show)
{
    try {
        pictorel::win32::MainWindow window(instance);
        return window.run(show);
    } catch (...) {
        pictorel::win32::showCurrentFailure(nullptr);
        return 1;
    }
}
