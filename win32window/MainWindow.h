// The main window with the Win32 API: a vendor list, two modes and the button
// that writes the pack, in the same layout as the Qt window.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <shobjidl.h>

#include <atomic>
#include <filesystem>
#include <span>
#include <string>
#include <thread>

#include "front/MissingChart.h"
#include "front/WindowExport.h"
#include "front/WindowFolders.h"
#include "pack/PackEngine.h"
#include "pack/PackReport.h"

namespace pictorel::win32 {

// Reads the chart on creation and offers its vendor columns; "Erstellen"
// writes the chosen column's pack on a thread of its own, the title and the
// taskbar button telling how far it has come, then shows a summary with a
// button that opens the folder. Closing during an export asks first, then
// stops it at its next row. A dropped file is read as the chart. Without a
// chart a dialog offers to download it, to choose a file, or to quit. The
// folders are windowFolders()'s, the chart `chartFile` when given. A failure
// in a handler is shown in an error message box and the window goes on.
// Throws std::runtime_error when the system refuses the window.
class MainWindow {
public:
    explicit MainWindow(HINSTANCE instance, const std::filesystem::path& chartFile = {},
                        ChartSource source = {});
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows the window centred on the screen and runs the message loop until
    // it is closed; returns the program's exit code, 0 at once when the user
    // chose to quit for want of a chart.
    int run(int show);

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void listVendorColumns();
    void openChart(const std::filesystem::path& file);
    // The dialog without a chart and those its choices open.
    MissingChartDialogs chartDialogs();
    ChartChoice askChartChoice(const std::u16string& text);
    std::filesystem::path chooseChartFile();
    void downloadChart(FetchRequest& request);
    // The window once it is shown; before, dialogs stand alone.
    HWND dialogOwner() const;
    // A task dialog titled as the window, owned by dialogOwner(), with these buttons.
    TASKDIALOGCONFIG taskDialogConfig(std::span<const TASKDIALOG_BUTTON> buttons) const;
    void exportPack();
    void exportProgress(int percent);
    void exportEnded();
    void stopExport();
    void exportDone();
    void showSummary();
    bool exporting() const { return m_worker.joinable(); }
    int scaled(int pixels) const;

    HINSTANCE m_instance;
    HWND m_window = nullptr;
    HFONT m_font = nullptr;
    // The control that had the focus when the window was last deactivated.
    HWND m_focus = nullptr;
    int m_dpi = USER_DEFAULT_SCREEN_DPI;
    Chart m_chart;
    WindowFolders m_folders;
    ChartSource m_source;
    // The user quit for want of a chart: the window is not shown.
    bool m_quit = false;
    // The export's thread and what it leaves for exportEnded() to read once
    // joined; m_stop ends it at its next row.
    std::thread m_worker;
    std::atomic<bool> m_stop = false;
    WindowExportEnd m_end;
    // The taskbar button's progress bar; null where the system has none.
    ITaskbarList3* m_taskbar = nullptr;
};

// Runs the window on `chartFile` (empty: where windowFolders() looks), with
// "Jetzt herunterladen" fetching from `source`, until it is closed; returns
// the program's exit code. A failure that ends it is shown.
int runMainWindow(HINSTANCE instance, int show, const std::filesystem::path& chartFile,
                  const ChartSource& source = {});

// Shows the failure being handled in an error message box titled after the
// program file, owned by `owner` (may be null). Call only inside a catch block.
void showCurrentFailure(HWND owner);

}  // namespace pictorel::win32
