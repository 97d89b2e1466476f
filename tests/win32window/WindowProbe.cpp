// Drives the running Win32 window from outside, as a user would, through its
// control IDs, and prints what it finds, one fact a line in UTF-8. The steps
// come as arguments and run in order; every wait is bounded. Exit status 1
// when a step fails.
//   window_probe wait | created | layout | select INDEX | click CONTROL | key tab|down
//                | focus CONTROL | checked | press | press-later | dialog | answer yes|ok
//                | await | choose CAPTION | file PATH|cancel | answers | drop PATH
//                | responsive | summary | close ...
#include <windows.h>

#include <shlobj.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "win32window/ControlIds.h"

namespace {

using namespace pictorel::win32;

constexpr DWORD timeoutMilliseconds = 30000;

struct Control {
    const char* name;
    int id;
};

constexpr Control controls[] = {
    {"vendorLabel", vendorLabelId}, {"vendorList", vendorListId},     {"ucs2Mode", ucs2ModeId},
    {"ucs4Mode", ucs4ModeId},       {"createButton", createButtonId},
};

std::string utf8(const std::wstring& text)
{
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    std::string converted(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, converted.data(),
                        static_cast<int>(converted.size()), nullptr, nullptr);
    return converted;
}

std::wstring windowText(HWND window)
{
    std::wstring text(1024, L'\0');
    LRESULT length = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_NORMAL, timeoutMilliseconds, reinterpret_cast<PDWORD_PTR>(&length));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void fail(const std::string& message) { throw std::runtime_error(message); }

// Polls until `found` gives a window, for at most the timeout.
template <class Find>
HWND waitFor(const char* what, Find found)
{
    for (DWORD waited = 0; waited < timeoutMilliseconds; waited += 50) {
        if (HWND window = found()) {
            return window;
        }
        Sleep(50);
    }
    fail(std::string("no ") + what + " within 30 s");
    return nullptr;
}

HWND mainWindow()
{
    HWND window = FindWindowW(windowClassName, nullptr);
    return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

HWND control(HWND window, int id)
{
    HWND child = GetDlgItem(window, id);
    if (child == nullptr) {
        fail("no control " + std::to_string(id));
    }
    return child;
}

int controlId(const char* name)
{
    for (const Control& c : controls) {
        if (std::string_view(name) == c.name) {
            return c.id;
        }
    }
    fail(std::string("unknown control ") + name);
    return 0;
}

LRESULT send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, timeoutMilliseconds,
                            &result) == 0) {
        fail("message " + std::to_string(message) + " was not answered within 30 s");
    }
    return static_cast<LRESULT>(result);
}

void printChecked(HWND window)
{
    std::printf("checked %lld %lld\n",
                static_cast<long long>(send(control(window, ucs2ModeId), BM_GETCHECK)),
                static_cast<long long>(send(control(window, ucs4ModeId), BM_GETCHECK)));
}

// Client area, each control's rectangle in client coordinates, caption and
// the styles that matter.
void printLayout(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("title %s\n", utf8(windowText(window)).c_str());
    std::printf("client %ld %ld\n", client.right, client.bottom);
    std::printf("origin %ld %ld\n", origin.x, origin.y);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    std::printf("resizable %d maximisable %d minimisable %d\n", (style & WS_THICKFRAME) != 0,
                (style & WS_MAXIMIZEBOX) != 0, (style & WS_MINIMIZEBOX) != 0);
    for (const Control& c : controls) {
        HWND child = control(window, c.id);
        RECT place{};
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
        const LONG childStyle = GetWindowLongW(child, GWL_STYLE);
        std::printf("control %s %ld %ld %ld %ld tabstop %d caption %s\n", c.name, place.left,
                    place.top, place.right - place.left, place.bottom - place.top,
                    (childStyle & WS_TABSTOP) != 0, utf8(windowText(child)).c_str());
    }
    // The children in the order the tab key takes them.
    std::printf("order");
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(child);
        const char* name = "other";
        for (const Control& c : controls) {
            name = c.id == id ? c.name : name;
        }
        std::printf(" %s", name);
    }
    std::printf("\n");
    HWND list = control(window, vendorListId);
    std::printf("selection %lld items %lld\n", static_cast<long long>(send(list, CB_GETCURSEL)),
                static_cast<long long>(send(list, CB_GETCOUNT)));
    printChecked(window);
}

HWND focusedControl(HWND window)
{
    GUITHREADINFO thread{};
    thread.cbSize = sizeof(thread);
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) ? thread.hwndFocus
                                                                                : nullptr;
}

// A key as the message loop gets it, sent to the control that has the focus.
void pressKey(HWND window, const std::string& key)
{
    const WPARAM code = key == "tab" ? VK_TAB : key == "down" ? VK_DOWN : 0;
    if (code == 0) {
        fail("unknown key " + key);
    }
    HWND focus = waitFor("focus", [window] { return focusedControl(window); });
    PostMessageW(focus, WM_KEYDOWN, code, 1);
    PostMessageW(focus, WM_KEYUP, code, 1 | (1U << 30) | (1U << 31));
}

// Waits until the control has the focus; the keys sent before are handled in order.
void expectFocus(HWND window, const std::string& name)
{
    HWND wanted = control(window, controlId(name.c_str()));
    for (DWORD waited = 0; focusedControl(window) != wanted; waited += 50) {
        if (waited >= timeoutMilliseconds) {
            fail("the focus is not on " + name + " but on control " +
                 std::to_string(GetDlgCtrlID(focusedControl(window))));
        }
        Sleep(50);
    }
}

// The first visible dialog box of the window's process.
HWND processDialog(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    struct Search {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    EnumWindows(
        [](HWND candidate, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(candidate, &owner);
            wchar_t className[16] = {};
            GetClassNameW(candidate, className, 16);
            if (owner == s->process && IsWindowVisible(candidate) &&
                std::wstring_view(className) == L"#32770") {
                s->found = candidate;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The dialog's title, its longest text, and with `buttons` its buttons'
// captions, one a line.
void printDialog(HWND dialog, bool buttons)
{
    std::wstring text;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[16] = {};
        GetClassNameW(child, className, 16);
        const std::wstring childText = windowText(child);
        if (std::wstring_view(className) == L"Static" && childText.size() > text.size()) {
            text = childText;
        }
    }
    std::printf("dialog title %s\n", utf8(windowText(dialog)).c_str());
    std::printf("dialog text %s\n", utf8(text).c_str());
    for (HWND child = GetWindow(dialog, GW_CHILD); buttons && child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[16] = {};
        GetClassNameW(child, className, 16);
        if (std::wstring_view(className) == L"Button") {
            std::printf("dialog button %s\n", utf8(windowText(child)).c_str());
        }
    }
}

// Prints the dialog box as printDialog() does, then presses the button `answer`.
void answerDialog(HWND window, WPARAM answer = IDOK, bool buttons = false)
{
    HWND dialog = waitFor("dialog", [window] { return processDialog(window); });
    printDialog(dialog, buttons);
    PostMessageW(dialog, WM_COMMAND, answer, 0);
    waitFor("closed dialog", [dialog] { return IsWindow(dialog) ? nullptr : dialog; });
}

// Waits for a dialog and until it is drawn, for a screenshot.
void awaitDialog(HWND window)
{
    waitFor("dialog", [window] { return processDialog(window); });
    Sleep(500);
}

// Prints the dialog as printDialog() does, then presses its button with
// this caption, as a click does.
void chooseInDialog(HWND window, const std::string& caption)
{
    HWND dialog = waitFor("dialog", [window] { return processDialog(window); });
    // The task dialog lays its buttons out once shown.
    Sleep(200);
    printDialog(dialog, true);
    HWND button = nullptr;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[16] = {};
        GetClassNameW(child, className, 16);
        if (std::wstring_view(className) == L"Button" && utf8(windowText(child)) == caption) {
            button = child;
        }
    }
    if (button == nullptr) {
        fail("the dialog has no button " + caption);
    }
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    waitFor("closed dialog", [dialog] { return IsWindow(dialog) ? nullptr : dialog; });
}

// In the open dialog: types the file name and presses "Open", or cancels.
void chooseFile(HWND window, const std::wstring& file)
{
    HWND dialog = waitFor("file dialog", [window] { return processDialog(window); });
    Sleep(200);
    std::printf("file dialog title %s\n", utf8(windowText(dialog)).c_str());
    if (file == L"cancel") {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    } else {
        // The name box: a combo box in the explorer-style dialog, an edit
        // box in the older one.
        HWND name = GetDlgItem(dialog, 0x47c);
        name = name != nullptr ? name : GetDlgItem(dialog, 0x480);
        if (name == nullptr) {
            fail("the file dialog has no name box");
        }
        send(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
    waitFor("closed file dialog", [dialog] { return IsWindow(dialog) ? nullptr : dialog; });
}

// Drops a file on the window as the shell does: WM_DROPFILES with an HDROP
// in the window's own process, a fixed block that DragQueryFileW reads by
// its address.
void dropFile(HWND window, const std::wstring& file)
{
    std::vector<char> bytes(sizeof(DROPFILES) + (file.size() + 2) * sizeof(wchar_t), '\0');
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.pt = {20, 20};
    header.fWide = TRUE;
    std::memcpy(bytes.data(), &header, sizeof(header));
    std::memcpy(bytes.data() + sizeof(header), file.data(), file.size() * sizeof(wchar_t));
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    HANDLE target = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, process);
    if (target == nullptr) {
        fail("the window's process cannot be opened");
    }
    void* drop =
        VirtualAllocEx(target, nullptr, bytes.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    const bool written = drop != nullptr &&
                         WriteProcessMemory(target, drop, bytes.data(), bytes.size(), nullptr) != 0;
    CloseHandle(target);
    if (!written) {
        fail("the drop cannot be written into the window's process");
    }
    // Answered once the window has read the chart.
    send(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop));
}

// While a dialog of the window's is open: the window answers within half a
// second, ten times in a second.
void expectAnswers(HWND window)
{
    waitFor("dialog", [window] { return processDialog(window); });
    for (int i = 0; i < 10; ++i) {
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 500, &result) == 0) {
            fail("the window did not answer within 0.5 s while its dialog was open");
        }
        Sleep(100);
    }
    std::printf("answers while its dialog is open\n");
}

// While an export runs, until its dialog comes: every message answered
// within half a second (a window that stops answering for five seconds counts
// as hung), the title telling the percent, the button disabled. Prints the
// first progress title and whether the button was ever enabled meanwhile.
void expectResponsive(HWND window)
{
    std::wstring firstTitle;
    bool enabled = false;
    for (DWORD waited = 0; processDialog(window) == nullptr; waited += 20) {
        if (waited >= 10 * timeoutMilliseconds) {
            fail("the export did not end within 300 s");
        }
        std::wstring title(256, L'\0');
        DWORD_PTR length = 0;
        if (SendMessageTimeoutW(window, WM_GETTEXT, title.size(),
                                reinterpret_cast<LPARAM>(title.data()), SMTO_NORMAL, 500,
                                &length) == 0) {
            fail("the window did not answer within 0.5 s during the export");
        }
        title.resize(length);
        if (title.find(L'%') != std::wstring::npos) {
            firstTitle = firstTitle.empty() ? title : firstTitle;
            enabled = enabled || IsWindowEnabled(control(window, createButtonId));
        }
        Sleep(20);
    }
    // The percent itself depends on timing: digits become N.
    std::string shown = utf8(firstTitle);
    const std::size_t digits = shown.find_first_of("0123456789");
    if (digits != std::string::npos) {
        shown.replace(digits, shown.find_first_not_of("0123456789", digits) - digits, "N");
    }
    std::printf("progress title %s\n", shown.c_str());
    std::printf("create enabled while exporting %d\n", enabled);
}

}  // namespace

int wmain(int argc, wchar_t* argv[])
{
    // Plain "\n" line ends, UTF-8 as written.
    _setmode(_fileno(stdout), _O_BINARY);
    try {
        HWND window = nullptr;
        for (int i = 1; i < argc; ++i) {
            const std::string step = utf8(argv[i]);
            const std::string argument = i + 1 < argc ? utf8(argv[i + 1]) : std::string();
            if (step == "wait") {
                window = waitFor("window", mainWindow);
                continue;
            }
            if (step == "created") {
                // Created, perhaps not shown yet.
                window = waitFor("window", [] { return FindWindowW(windowClassName, nullptr); });
                continue;
            }
            if (window == nullptr) {
                fail("\"wait\" or \"created\" must come first");
            }
            if (step == "layout") {
                printLayout(window);
            } else if (step == "select") {
                send(control(window, vendorListId), CB_SETCURSEL, std::stoi(argument));
                ++i;
            } else if (step == "click") {
                send(control(window, controlId(argument.c_str())), BM_CLICK);
                ++i;
            } else if (step == "key") {
                pressKey(window, argument);
                ++i;
            } else if (step == "focus") {
                expectFocus(window, argument);
                ++i;
            } else if (step == "checked") {
                printChecked(window);
            } else if (step == "press") {
                // Answered when the handler, and with it the export, is done.
                send(control(window, createButtonId), BM_CLICK);
            } else if (step == "press-later") {
                // For a press whose handler waits in a dialog.
                PostMessageW(control(window, createButtonId), BM_CLICK, 0, 0);
            } else if (step == "dialog") {
                answerDialog(window);
            } else if (step == "answer") {
                answerDialog(window, argument == "yes" ? IDYES : IDOK);
                ++i;
            } else if (step == "summary") {
                answerDialog(window, IDOK, true);
            } else if (step == "await") {
                awaitDialog(window);
            } else if (step == "choose") {
                chooseInDialog(window, argument);
                ++i;
            } else if (step == "file") {
                chooseFile(window, i + 1 < argc ? argv[i + 1] : L"");
                ++i;
            } else if (step == "drop") {
                dropFile(window, i + 1 < argc ? argv[i + 1] : L"");
                ++i;
            } else if (step == "answers") {
                expectAnswers(window);
            } else if (step == "responsive") {
                expectResponsive(window);

            } else if (step == "close") {
                PostMessageW(window, WM_CLOSE, 0, 0);
            } else {
                fail("unknown step " + step);
            }
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window_probe: %s\n", e.what());
        return 1;
    }
    return 0;
}
