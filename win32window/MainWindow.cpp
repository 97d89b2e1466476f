#include "win32window/MainWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "front/WindowExport.h"
#include "front/WindowText.h"
#include "pack/RowCount.h"
#include "win32window/ControlIds.h"

namespace pictorel::win32 {

namespace {

// UTF-16 as the Win32 API spells it.
const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

std::u16string lowerCase(std::u16string_view text)
{
    std::u16string lower(text);
    if (!lower.empty()) {
        CharLowerBuffW(reinterpret_cast<wchar_t*>(lower.data()), static_cast<DWORD>(lower.size()));
    }
    return lower;
}

std::filesystem::path homeFolder()
{
    PWSTR path = nullptr;
    std::filesystem::path home;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path))) {
        home = path;
    }
    CoTaskMemFree(path);
    return home;
}

bool hasFontFamily(const char16_t* family)
{
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(query.lfFaceName, wide(family), LF_FACESIZE);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(
        screen, &query,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) -> int {
            *reinterpret_cast<bool*>(data) = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// Tahoma 8 points, else the system's message font.
HFONT createWindowFont(int dpi)
{
    LOGFONTW font{};
    if (hasFontFamily(windowFontFamily)) {
        // Rounded down, as the system rounds point sizes, so that the
        // captions still fit their scaled controls.
        font.lfHeight = -(windowFontPixels * dpi / USER_DEFAULT_SCREEN_DPI);
        font.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(font.lfFaceName, wide(windowFontFamily), LF_FACESIZE);
    } else {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof(metrics);
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        font = metrics.lfMessageFont;
    }
    return CreateFontIndirectW(&font);
}

// What the export's thread posts to the window: WPARAM the percent, and
// the end, after which the thread is joined.
constexpr UINT exportProgressMessage = WM_APP + 1;
constexpr UINT exportEndedMessage = WM_APP + 2;

// The summary dialog's own button, and those of the dialog without a chart.
constexpr int openFolderButtonId = 200;
constexpr int downloadButtonId = 201;
constexpr int chooseFileButtonId = 202;
constexpr int quitButtonId = 203;

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Version 6 of the common controls has the task dialog; without it the
// summary comes in a message box, without the folder button.
TaskDialogIndirectFunction taskDialogIndirect()
{
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    return controls == nullptr
               ? nullptr
               : reinterpret_cast<TaskDialogIndirectFunction>(
                     reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
}

// What the download's thread leaves for its dialog, which looks at it on a
// timer.
struct DownloadState {
    std::mutex mutex;
    FetchProgress latest;
    bool fresh = false;
    std::atomic<bool> cancelled = false;
    std::atomic<bool> done = false;
};

HRESULT CALLBACK downloadDialogEvent(HWND dialog, UINT event, WPARAM /*wParam*/, LPARAM /*lParam*/,
                                     LONG_PTR data)
{
    auto& state = *reinterpret_cast<DownloadState*>(data);
    if (event == TDN_BUTTON_CLICKED) {
        // Open until the fetch has ended, which it does within a second.
        if (state.done) {
            return S_OK;
        }
        state.cancelled = true;
        return S_FALSE;
    }
    if (event == TDN_TIMER) {
        if (state.done) {
            SendMessageW(dialog, TDM_CLICK_BUTTON, IDCANCEL, 0);
            return S_OK;
        }
        FetchProgress progress;
        {
            const std::lock_guard lock(state.mutex);
            if (!std::exchange(state.fresh, false)) {
                return S_OK;
            }
            progress = state.latest;
        }
        const std::u16string text = downloadProgressText(progress);
        SendMessageW(dialog, TDM_SET_ELEMENT_TEXT, TDE_CONTENT,
                     reinterpret_cast<LPARAM>(wide(text.c_str())));
        // The longer text lays the dialog out anew; all of it is drawn again.
        InvalidateRect(dialog, nullptr, TRUE);
        SendMessageW(dialog, TDM_SET_PROGRESS_BAR_POS,
                     static_cast<WPARAM>(std::max(0, fetchPercent(progress))), 0);
    }
    return S_OK;
}

// Runs a handler and shows whatever it throws; the window goes on.
template <class Handler>
void runHandler(HWND window, Handler handler)
{
    try {
        handler();
    } catch (...) {
        showCurrentFailure(IsWindowVisible(window) ? window : nullptr);
    }
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance, const std::filesystem::path& chartFile,
                       ChartSource source)
    : m_instance(instance), m_folders(windowFolders(homeFolder())), m_source(std::move(source))
{
    if (!chartFile.empty()) {
        m_folders.chartFile = chartFile;
    }
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    HDC screen = GetDC(nullptr);
    m_dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    m_font = createWindowFont(m_dpi);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = windowClassName;
    RegisterClassExW(&windowClass);

    // A fixed single border; minimise, no maximise.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, scaled(windowClientWidth), scaled(windowClientHeight)};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    CreateWindowExW(0, windowClassName, wide(windowCaption), style, CW_USEDEFAULT, CW_USEDEFAULT,
                    frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                    this);
    if (m_window == nullptr) {
        throw std::runtime_error("Das Fenster kann nicht erstellt werden.");
    }
    createControls();
    DragAcceptFiles(m_window, TRUE);
    // Nothing is shown yet: the dialog without a chart comes before the window.
    try {
        openChart(m_folders.chartFile);
    } catch (...) {
        if (taskDialogIndirect() == nullptr) {
            // No choices without the task dialog: the reason, then the
            // window, which takes a dropped chart.
            showCurrentFailure(nullptr);
        } else {
            m_quit =
                askForChart(currentFailureMessage(), m_folders.chartFile, m_source, chartDialogs())
                    .empty();
        }
    }
}

MainWindow::~MainWindow()
{
    stopExport();
    if (m_taskbar != nullptr) {
        m_taskbar->Release();
    }
    if (m_window != nullptr) {
        DestroyWindow(m_window);
    }
    DeleteObject(m_font);
}

int MainWindow::scaled(int pixels) const { return MulDiv(pixels, m_dpi, USER_DEFAULT_SCREEN_DPI); }

void MainWindow::createControls()
{
    const auto create = [this](const wchar_t* className, const char16_t* caption, DWORD style,
                               int id, const ControlPlace& place, int height) {
        HWND control =
            CreateWindowExW(0, className, caption == nullptr ? nullptr : wide(caption),
                            WS_CHILD | WS_VISIBLE | style, scaled(place.left), scaled(place.top),
                            scaled(place.width), scaled(height), m_window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), m_instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        return control;
    };
    // Created in the tab order; the label takes no focus.
    create(WC_STATICW, vendorLabelCaption, SS_LEFT, vendorLabelId, vendorLabelPlace,
           vendorLabelPlace.height);
    // A list-only drop-down: its height is that of the open list; the closed
    // box takes its height from the font.
    create(WC_COMBOBOXW, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP,
           vendorListId, vendorListPlace, vendorListPlace.height * 10);
    // One group of two: arrow keys move between them, the tab key stops at one.
    HWND ucs2 = create(WC_BUTTONW, ucs2ModeCaption, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP,
                       ucs2ModeId, ucs2ModePlace, ucs2ModePlace.height);
    create(WC_BUTTONW, ucs4ModeCaption, BS_AUTORADIOBUTTON, ucs4ModeId, ucs4ModePlace,
           ucs4ModePlace.height);
    create(WC_BUTTONW, createButtonCaption, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, createButtonId,
           createButtonPlace, createButtonPlace.height);
    SendMessageW(ucs2, BM_SETCHECK, BST_CHECKED, 0);
    m_focus = GetDlgItem(m_window, vendorListId);
}

// Lists what the discovery got to, also when it failed half-way.
void MainWindow::listVendorColumns()
{
    for (const std::u16string& title : m_chart.titles) {
        SendDlgItemMessageW(m_window, vendorListId, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(title.c_str()));
    }
    // The captions count the loaded chart's rows; without one they keep the seed's numbers.
    std::u16string ucs2(ucs2ModeCaption);
    std::u16string ucs4(ucs4ModeCaption);
    if (m_chart.read() && !m_chart.titles.empty()) {
        const ModeCounts counts = countModeRows(m_chart);
        ucs2 = countedModeCaption(ucs2ModeCaption, counts.ucs2);
        ucs4 = countedModeCaption(ucs4ModeCaption, counts.ucs4);
    }
    SetDlgItemTextW(m_window, ucs2ModeId, wide(ucs2.c_str()));
    SetDlgItemTextW(m_window, ucs4ModeId, wide(ucs4.c_str()));
}

void MainWindow::openChart(const std::filesystem::path& file)
{
    m_folders.chartFile = file;
    SendDlgItemMessageW(m_window, vendorListId, CB_RESETCONTENT, 0, 0);
    try {
        loadChart(m_folders.chartFile, m_chart);
    } catch (...) {
        listVendorColumns();
        throw;
    }
    listVendorColumns();
}

HWND MainWindow::dialogOwner() const
{
    return m_window != nullptr && IsWindowVisible(m_window) ? m_window : nullptr;
}

TASKDIALOGCONFIG MainWindow::taskDialogConfig(std::span<const TASKDIALOG_BUTTON> buttons) const
{
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = dialogOwner();
    config.hInstance = m_instance;
    config.pszWindowTitle = wide(windowCaption);
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.data();
    return config;
}

MissingChartDialogs MainWindow::chartDialogs()
{
    MissingChartDialogs dialogs;
    dialogs.ask = [this](const std::u16string& text) { return askChartChoice(text); };
    dialogs.chooseFile = [this] { return chooseChartFile(); };
    dialogs.download = [this](FetchRequest& request) { downloadChart(request); };
    dialogs.read = [this](const std::filesystem::path& file) { openChart(file); };
    return dialogs;
}

// A task dialog with the three choices; closing it quits.
ChartChoice MainWindow::askChartChoice(const std::u16string& text)
{
    const TASKDIALOG_BUTTON buttons[] = {{downloadButtonId, wide(downloadChartCaption)},
                                         {chooseFileButtonId, wide(chooseChartCaption)},
                                         {quitButtonId, wide(quitCaption)}};
    TASKDIALOGCONFIG config = taskDialogConfig(buttons);
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = wide(text.c_str());
    config.nDefaultButton = downloadButtonId;
    // In dialog units: wide enough for the three buttons in one row.
    config.cxWidth = 280;
    int pressed = quitButtonId;
    const TaskDialogIndirectFunction showTaskDialog = taskDialogIndirect();
    if (showTaskDialog == nullptr || FAILED(showTaskDialog(&config, &pressed, nullptr, nullptr))) {
        return ChartChoice::Quit;
    }
    return pressed == downloadButtonId     ? ChartChoice::Download
           : pressed == chooseFileButtonId ? ChartChoice::ChooseFile
                                           : ChartChoice::Quit;
}

// The system's open dialog, starting in the home folder; any name may be typed.
std::filesystem::path MainWindow::chooseChartFile()
{
    // Room for a path past MAX_PATH.
    std::wstring file(32768, L'\0');
    // Name and pattern, each ended by a null; c_str() adds the list's end.
    const std::u16string filter =
        std::u16string(chartFilterName) + u'\0' + chartFilterPattern + u'\0';
    const std::wstring home = homeFolder().wstring();
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = dialogOwner();
    dialog.lpstrFilter = wide(filter.c_str());
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = home.empty() ? nullptr : home.c_str();
    dialog.lpstrTitle = wide(chooseChartTitle);
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                   OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
    if (!GetOpenFileNameW(&dialog)) {
        return {};
    }
    file.resize(std::wcslen(file.c_str()));
    return file;
}

// The fetch runs on a thread of its own while a task dialog shows its
// progress; the dialog's message loop keeps the window answering.
void MainWindow::downloadChart(FetchRequest& request)
{
    DownloadState state;
    request.goOn = [&state] { return !state.cancelled; };
    request.progress = [&state](const FetchProgress& progress) {
        const std::lock_guard lock(state.mutex);
        state.latest = progress;
        state.fresh = true;
    };
    const std::u16string start = downloadProgressText(FetchProgress{});
    const TASKDIALOG_BUTTON buttons[] = {{IDCANCEL, wide(cancelCaption)}};
    TASKDIALOGCONFIG config = taskDialogConfig(buttons);
    config.dwFlags = TDF_SHOW_PROGRESS_BAR | TDF_CALLBACK_TIMER | TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszMainInstruction = wide(downloadingChartTitle);
    config.pszContent = wide(start.c_str());
    config.pfCallback = downloadDialogEvent;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(&state);

    std::string failure;
    std::thread worker([&] {
        try {
            fetchChart(request);
        } catch (...) {
            failure = currentFailureMessage();
        }
        state.done = true;
    });
    const TaskDialogIndirectFunction showTaskDialog = taskDialogIndirect();
    if (showTaskDialog == nullptr || FAILED(showTaskDialog(&config, nullptr, nullptr, nullptr))) {
        state.cancelled = true;
    }
    worker.join();
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
}

void MainWindow::exportPack()
{
    if (exporting()) {
        return;
    }
    ExportSettings settings;
    // CB_ERR, -1, when nothing is chosen.
    settings.columnIndex =
        static_cast<std::int32_t>(SendDlgItemMessageW(m_window, vendorListId, CB_GETCURSEL, 0, 0));
    settings.ucs4 = IsDlgButtonChecked(m_window, ucs4ModeId) == BST_CHECKED;
    settings.outputFolder = m_folders.outputFolder;
    settings.createOutputFolder = m_folders.createOutputFolder;
    checkExportSettings(m_chart, settings);
    m_stop = false;
    settings.progress = stoppableExportProgress(m_chart, m_stop, [window = m_window](int percent) {
        PostMessageW(window, exportProgressMessage, static_cast<WPARAM>(percent), 0);
    });
    m_end = WindowExportEnd{};
    EnableWindow(GetDlgItem(m_window, createButtonId), FALSE);
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    if (m_taskbar == nullptr &&
        FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&m_taskbar)))) {
        m_taskbar = nullptr;
    }
    m_worker = std::thread([this, settings] {
        m_end = runWindowExport(m_chart, settings);
        PostMessageW(m_window, exportEndedMessage, 0, 0);
    });
    // The thread's own messages come after this returns.
    exportProgress(0);
}

void MainWindow::exportProgress(int percent)
{
    if (!exporting()) {
        return;  // a late message of a stopped export
    }
    const std::u16string title = exportingTitle(percent);
    SetWindowTextW(m_window, wide(title.c_str()));
    if (m_taskbar != nullptr) {
        m_taskbar->SetProgressValue(m_window, static_cast<ULONGLONG>(percent), 100);
    }
}

// Stops a running export at its next row; every file written so far is whole.
void MainWindow::stopExport()
{
    if (exporting()) {
        m_stop = true;
        m_worker.join();
        exportDone();
    }
}

// Gives the window back after the export's thread is joined.
void MainWindow::exportDone()
{
    if (m_window == nullptr) {
        return;
    }
    EnableWindow(GetDlgItem(m_window, createButtonId), TRUE);
    SetWindowTextW(m_window, wide(windowCaption));
    if (m_taskbar != nullptr) {
        m_taskbar->SetProgressState(m_window, TBPF_NOPROGRESS);
    }
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

void MainWindow::exportEnded()
{
    if (!exporting()) {
        return;  // stopped and joined by closing
    }
    m_worker.join();
    exportDone();
    if (m_end.stopped) {
        return;
    }
    if (!m_end.failure.empty()) {
        try {
            throw std::runtime_error(m_end.failure);
        } catch (...) {
            showCurrentFailure(m_window);
        }
        return;
    }
    showSummary();
}

// The summary in a task dialog with "Ordner öffnen", which opens the pack's
// folder in Explorer.
void MainWindow::showSummary()
{
    const std::u16string text = exportSummaryText(m_end.report);
    const std::wstring folder = m_end.report.folder.wstring();
    const TaskDialogIndirectFunction showTaskDialog = taskDialogIndirect();
    if (showTaskDialog == nullptr) {
        MessageBoxW(m_window, wide(text.c_str()), wide(windowCaption), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const TASKDIALOG_BUTTON buttons[] = {{openFolderButtonId, wide(openFolderCaption)}};
    TASKDIALOGCONFIG config = taskDialogConfig(buttons);
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszMainIcon = TD_INFORMATION_ICON;
    config.pszContent = wide(text.c_str());
    config.nDefaultButton = IDOK;
    int pressed = 0;
    if (FAILED(showTaskDialog(&config, &pressed, nullptr, nullptr))) {
        MessageBoxW(m_window, wide(text.c_str()), wide(windowCaption), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (pressed == openFolderButtonId) {
        ShellExecuteW(m_window, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
}

int MainWindow::run(int show)
{
    if (m_quit) {
        return 0;
    }
    RECT frame{};
    GetWindowRect(m_window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(m_window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(m_window, show);
    UpdateWindow(m_window);

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The dialog manager's keys: tab, arrows between the modes, space.
        if (!IsDialogMessageW(m_window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

LRESULT CALLBACK MainWindow::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self == nullptr ? DefWindowProcW(window, message, wParam, lParam)
                           : self->handle(message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND window = m_window;
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == createButtonId && HIWORD(wParam) == BN_CLICKED) {
                runHandler(m_window, [this] { exportPack(); });
                return 0;
            }
            break;
        case exportProgressMessage:
            exportProgress(static_cast<int>(wParam));
            return 0;
        case exportEndedMessage:
            exportEnded();
            return 0;
        case WM_SETCURSOR:
            if (exporting()) {
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        case WM_DROPFILES: {
            auto* drop = reinterpret_cast<HDROP>(wParam);
            std::wstring file;
            if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
                file.resize(DragQueryFileW(drop, 0, nullptr, 0));
                DragQueryFileW(drop, 0, file.data(), static_cast<UINT>(file.size() + 1));
            }
            DragFinish(drop);
            if (!file.empty() && !exporting()) {
                runHandler(m_window, [this, &file] { openChart(std::filesystem::path(file)); });
            }
            return 0;
        }
        case WM_CLOSE:
            if (exporting()) {
                if (MessageBoxW(m_window, wide(stopExportQuestion), wide(windowCaption),
                                MB_YESNO | MB_ICONQUESTION) != IDYES) {
                    return 0;
                }
                stopExport();
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                m_focus = GetFocus();
            }
            break;
        case WM_SETFOCUS:
            // Back to the control that had it, as in a dialog.
            if (m_focus != nullptr && IsChild(m_window, m_focus)) {
                SetFocus(m_focus);
            }
            return 0;
        case WM_DESTROY:
            stopExport();
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            m_window = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int runMainWindow(HINSTANCE instance, int show, const std::filesystem::path& chartFile,
                  const ChartSource& source)
{
    // The taskbar button's progress and the shell's "open" are COM's.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    int status = 1;
    try {
        MainWindow window(instance, chartFile, source);
        status = window.run(show);
    } catch (...) {
        showCurrentFailure(nullptr);
    }
    if (com) {
        CoUninitialize();
    }
    return status;
}

void showCurrentFailure(HWND owner)
{
    const std::u16string text = currentFailureDialogText();
    const std::u16string title = runningApplicationTitle(lowerCase);
    MessageBoxW(owner, wide(text.c_str()), wide(title.c_str()), MB_OK | MB_ICONERROR);
}

}  // namespace pictorel::win32
