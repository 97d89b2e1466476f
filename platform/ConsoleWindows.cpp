#include "platform/Console.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include "platform/WindowsOnly.h"

namespace pictorel {

namespace {

// No stream (a line built only to be read back) has no console either.
HANDLE handleOf(std::FILE* stream)
{
    if (stream == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

bool isConsole(HANDLE handle, DWORD& mode) { return GetConsoleMode(handle, &mode) != 0; }

// The console as it was before the program changed it: the code page and the
// modes of the consoles that stdout and stderr go to.
struct SavedConsole {
    UINT outputCodePage = 0;
    HANDLE outputs[2] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
    DWORD modes[2] = {0, 0};
};

SavedConsole saved;

// Once, at the end or on Ctrl+C, whichever comes first.
void restoreConsole()
{
    static std::atomic<bool> restored{false};
    if (restored.exchange(true)) {
        return;
    }
    // Backwards: where both streams go to one console, the first saw it as it was.
    for (int k = 1; k >= 0; --k) {
        if (saved.outputs[k] != INVALID_HANDLE_VALUE) {
            SetConsoleMode(saved.outputs[k], saved.modes[k]);
        }
    }
    if (saved.outputCodePage != 0) {
        SetConsoleOutputCP(saved.outputCodePage);
    }
}

void restoreConsoleAtExit()
{
    // What the streams still hold is written with the program's settings.
    std::fflush(nullptr);
    restoreConsole();
}

// Then the system's own handling ends the program.
BOOL WINAPI restoreConsoleOnBreak(DWORD)
{
    restoreConsole();
    return FALSE;
}

}  // namespace

std::vector<std::string> commandLineArguments(int, char**)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int k = 1; wide != nullptr && k < count; ++k) {
        arguments.push_back(utf8FromWide(wide[k]));
    }
    LocalFree(wide);
    return arguments;
}

void prepareStandardStreams()
{
    // Text mode would turn every LF into CR LF and its code page conversion
    // would garble UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::FILE* const streams[2] = {stdout, stderr};
    for (int k = 0; k < 2; ++k) {
        const HANDLE output = handleOf(streams[k]);
        DWORD mode = 0;
        if (isConsole(output, mode)) {
            saved.outputs[k] = output;
            saved.modes[k] = mode;
            // The progress line clears the rest of its line with "ESC [ K".
            SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
    if (saved.outputs[0] == INVALID_HANDLE_VALUE && saved.outputs[1] == INVALID_HANDLE_VALUE) {
        return;
    }
    // For the bytes that still reach the console as bytes.
    saved.outputCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    std::atexit(restoreConsoleAtExit);
    SetConsoleCtrlHandler(restoreConsoleOnBreak, TRUE);
}

bool writeText(std::FILE* stream, std::string_view text)
{
    const HANDLE console = handleOf(stream);
    DWORD mode = 0;
    if (!isConsole(console, mode)) {
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    }
    // Whatever went out as bytes comes first.
    if (std::fflush(stream) != 0) {
        return false;
    }
    const std::wstring wide = wideFromUtf8(text);
    constexpr std::size_t pieceSize = 8192;
    for (std::size_t done = 0; done < wide.size();) {
        std::size_t piece = std::min(wide.size() - done, pieceSize);
        // A surrogate pair stays in one piece.
        if (done + piece < wide.size() && IS_HIGH_SURROGATE(wide[done + piece - 1])) {
            --piece;
        }
        DWORD written = 0;
        if (WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(piece), &written,
                          nullptr) == 0 ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

bool isTerminal(std::FILE* stream)
{
    DWORD mode = 0;
    return isConsole(handleOf(stream), mode);
}

bool terminalClearsLines(std::FILE* stream)
{
    const HANDLE console = handleOf(stream);
    DWORD mode = 0;
    if (!isConsole(console, mode)) {
        return true;
    }
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
        return false;
    }
    // A console may keep the mode and still show the sequence as text: it is
    // tried where the cursor is, and what it showed is taken away again.
    CONSOLE_SCREEN_BUFFER_INFO before{};
    CONSOLE_SCREEN_BUFFER_INFO after{};
    DWORD written = 0;
    if (GetConsoleScreenBufferInfo(console, &before) == 0 ||
        WriteConsoleW(console, L"\x1B[K", 3, &written, nullptr) == 0 ||
        GetConsoleScreenBufferInfo(console, &after) == 0) {
        return false;
    }
    if (after.dwCursorPosition.X == before.dwCursorPosition.X &&
        after.dwCursorPosition.Y == before.dwCursorPosition.Y) {
        return true;
    }
    FillConsoleOutputCharacterW(console, L' ', 3, before.dwCursorPosition, &written);
    SetConsoleCursorPosition(console, before.dwCursorPosition);
    return false;
}

unsigned terminalColumns(std::FILE* stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(handleOf(stream), &info) == 0) {
        return 0;
    }
    return static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace pictorel
