// The main window with the Win32 API: a vendor list, two modes and the button
// that writes the pack, in the same layout as the Qt window.
#pragma once

#include <windows.h>

#include "front/WindowFolders.h"
#include "pack/PackEngine.h"

namespace pictorel::win32 {

// Reads the chart on creation and offers its vendor columns; "Erstellen"
// writes the chosen column's pack. The folders are windowFolders()'s. A
// failure in either handler is shown in an error message box and the window
// goes on. Throws std::runtime_error when the system refuses the window.
class MainWindow {
public:
    explicit MainWindow(HINSTANCE instance);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows the window centred on the screen and runs the message loop until
    // it is closed; returns the program's exit code.
    int run(int show);

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void listVendorColumns();
    void exportPack();
    int scaled(int pixels) const;

    HINSTANCE m_instance;
    HWND m_window = nullptr;
    HFONT m_font = nullptr;
    // The control that had the focus when the window was last deactivated.
    HWND m_focus = nullptr;
    int m_dpi = USER_DEFAULT_SCREEN_DPI;
    Chart m_chart;
    WindowFolders m_folders;
};

// Shows the failure being handled in an error message box titled after the
// program file, owned by `owner` (may be null). Call only inside a catch block.
void showCurrentFailure(HWND owner);

}  // namespace pictorel::win32
