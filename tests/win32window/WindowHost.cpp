// The window as Pictorel.exe runs it, with "Jetzt herunterladen" fetching
// from the address given as the only argument (the local test server's).
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "text/Encoding.h"
#include "win32window/MainWindow.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int show)
{
    int count = 0;
    PWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    pictorel::ChartSource source;
    if (arguments != nullptr && count > 1) {
        source.address = pictorel::utf16ToUtf8(reinterpret_cast<const char16_t*>(arguments[1]));
    }
    LocalFree(arguments);
    return pictorel::win32::runMainWindow(instance, show, {}, source);
}
