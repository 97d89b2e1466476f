// What the tests need from the system, on Linux and on Windows. Where a
// system lacks a thing, the test that needs it is skipped with the reason.
#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Macros of <windows.h> that the program's headers use as plain words.
#undef near
#undef far
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <sys/wait.h>
#endif

namespace pictorel::testing {

#ifdef _WIN32
inline constexpr bool onWindows = true;
#else
inline constexpr bool onWindows = false;
#endif

// Whether the program runs under Wine rather than Windows.
inline bool runningUnderWine()
{
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Skips the rest of the test on Windows, naming the reason.
#ifdef _WIN32
#define PICTOREL_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "Windows: " << (reason)
#else
#define PICTOREL_SKIP_ON_WINDOWS(reason) static_cast<void>(reason)
#endif

// An absolute path in the form that reaches past MAX_PATH on Windows, where
// the C run-time's file functions fail on longer paths ("\\?\" in front);
// as it is elsewhere.
inline std::filesystem::path longPathForm(const std::filesystem::path& absolute)
{
#ifdef _WIN32
    return L"\\\\?\\" + absolute.native();
#else
    return absolute;
#endif
}

// A new, empty folder `stem`-XXXXXX under `parent`.
inline std::filesystem::path makeUniqueFolder(const std::filesystem::path& parent,
                                              const std::string& stem)
{
#ifdef _WIN32
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::filesystem::path folder =
            parent / (stem + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(GetTickCount() + attempt));
        if (CreateDirectoryW(folder.c_str(), nullptr) != 0) {
            return folder;
        }
    }
    throw std::runtime_error("CreateDirectoryW");
#else
    std::string pattern = (parent / (stem + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp");
    }
    return pattern;
#endif
}

// A file this test holds open, closed when it goes.
class OpenFile {
public:
#ifdef _WIN32
    explicit OpenFile(HANDLE handle) : m_handle(handle) {}
    ~OpenFile() { CloseHandle(m_handle); }
    bool isOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return m_handle; }
#else
    explicit OpenFile(int fd) : m_fd(fd) {}
    ~OpenFile() { ::close(m_fd); }
    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
#endif
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

private:
#ifdef _WIN32
    HANDLE m_handle;
#else
    int m_fd;
#endif
};

// Holds the lock that an export holds on a temporary file, while it lives.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file)
#ifdef _WIN32
        // Opened as an export opens its temporary: no delete sharing.
        : m_file(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr))
    {
        OVERLAPPED at{};
        if (!m_file.isOpen() ||
            LockFileEx(m_file.handle(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at) == 0) {
            throw std::runtime_error("LockFileEx");
        }
    }
#else
        : m_file(::open(file.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (!m_file.isOpen() || ::flock(m_file.descriptor(), LOCK_EX) != 0) {
            throw std::runtime_error("flock");
        }
    }
#endif

private:
    OpenFile m_file;
};

// What a program that holds a file open lets others do with it meanwhile
// (Linux always lets them read, replace and delete it).
enum class Sharing { Nothing, Reading, ReadingAndDeleting };

// Holds a file open for reading as another program would: a chat client
// showing a picture, an image viewer, a virus scan.
class HeldOpen {
public:
#ifdef _WIN32
    HeldOpen(const std::filesystem::path& file, Sharing sharing)
        : m_file(CreateFileW(file.c_str(), GENERIC_READ,
                             sharing == Sharing::Nothing   ? 0
                             : sharing == Sharing::Reading ? FILE_SHARE_READ
                                                           : FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr))
    {
        if (!m_file.isOpen()) {
            throw std::runtime_error("CreateFileW");
        }
    }
#else
    HeldOpen(const std::filesystem::path& file, Sharing /*sharing*/)
        : m_file(::open(file.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (!m_file.isOpen()) {
            throw std::runtime_error("open");
        }
    }
#endif

private:
    OpenFile m_file;
};

// Makes a symbolic link; false where the system or the user cannot (Windows
// without developer mode, Wine): the caller skips.
inline bool makeSymlink(const std::filesystem::path& target, const std::filesystem::path& link,
                        bool folder = false)
{
    std::error_code error;
    if (folder) {
        std::filesystem::create_directory_symlink(target, link, error);
    } else {
        std::filesystem::create_symlink(target, link, error);
    }
    return !error && std::filesystem::is_symlink(link);
}

// While it lives, no file may grow beyond `bytes`: a write past that fails
// with EFBIG, as on a full disk. Windows has no such limit: the tests that
// need it are skipped there.
#ifndef _WIN32
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0) {
            throw std::runtime_error("getrlimit");
        }
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
            throw std::runtime_error("setrlimit");
        }
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};
#else
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long) {}
};
#endif

#ifdef _WIN32
// Runs `program` with the UTF-8 `arguments` in `folder`, its standard output
// and error on the handles given (which it inherits); its exit status.
inline int runProgramOn(const std::filesystem::path& program,
                        const std::vector<std::string>& arguments,
                        const std::filesystem::path& folder, HANDLE out, HANDLE err)
{
    // Quoted as CommandLineToArgvW reads it: backslashes double before a
    // quote (the closing one too) and stay as they are elsewhere.
    const auto quote = [](const std::wstring& text) {
        std::wstring quoted = L"\"";
        std::size_t backslashes = 0;
        for (const wchar_t c : text) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            quoted += c;
        }
        return quoted + std::wstring(backslashes * 2, L'\\') + L"\"";
    };
    std::wstring command = quote(std::filesystem::absolute(program).native());
    for (const std::string& argument : arguments) {
        const std::u8string utf8(argument.begin(), argument.end());
        command += L" " + quote(std::filesystem::path(utf8).native());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // Starting a process failed now and then under Wine on a busy machine:
    // a few more tries, and the system's reason when they all fail.
    DWORD error = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           folder.c_str(), &startup, &process) != 0) {
            error = 0;
            break;
        }
        error = GetLastError();
        Sleep(200 << attempt);
    }
    if (error != 0) {
        throw std::runtime_error("CreateProcessW failed: error " + std::to_string(error));
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(status);
}
#endif

// Runs `program` with the UTF-8 `arguments` in `folder`, its standard output
// and error into the files `out` and `err`; its exit status, -1 when it did
// not exit normally. On Linux the shell command `setup` (a ulimit, say) runs
// first and the program's messages are in the C locale.
inline int runProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, const std::filesystem::path& out,
                      const std::filesystem::path& err, const std::string& setup = "true")
{
#ifdef _WIN32
    static_cast<void>(setup);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const auto create = [&inherit](const std::filesystem::path& file) {
        return OpenFile(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                    CREATE_ALWAYS, 0, nullptr));
    };
    const OpenFile outFile = create(out);
    const OpenFile errFile = create(err);
    if (!outFile.isOpen() || !errFile.isOpen()) {
        throw std::runtime_error("CreateFileW failed: error " + std::to_string(GetLastError()));
    }
    return runProgramOn(program, arguments, folder, outFile.handle(), errFile.handle());
#else
    const auto quote = [](const std::string& text) {
        std::string quoted = "'";
        for (const char c : text) {
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return quoted + "'";
    };
    std::string command =
        "cd " + quote(folder.string()) + " && " + setup + " && LC_ALL=C " + quote(program.string());
    for (const std::string& argument : arguments) {
        command += " " + quote(argument);
    }
    command += " >" + quote(out.string()) + " 2>" + quote(err.string());
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// Runs a POSIX shell command; its exit status, -1 when it did not exit
// normally. `closedStdout`: its standard output is a pipe that nobody reads
// any more, like `| head -1` after its line. Windows has no POSIX shell: the
// tests that need one are skipped there.
inline int runShell(const std::string& command, bool closedStdout = false)
{
#ifdef _WIN32
    static_cast<void>(command);
    static_cast<void>(closedStdout);
    return -1;
#else
    int ends[2] = {-1, -1};
    if (closedStdout) {
        if (::pipe(ends) != 0) {
            throw std::runtime_error("pipe");
        }
        ::close(ends[0]);
    }
    const std::string redirect = closedStdout ? " >&" + std::to_string(ends[1]) : "";
    const int status = std::system(("(" + command + ")" + redirect).c_str());
    if (closedStdout) {
        ::close(ends[1]);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// What tells one file from another on its volume: the inode number, or
// Windows's file index; 0 when the file cannot be asked.
inline std::uint64_t fileIdentity(const std::filesystem::path& file)
{
#ifdef _WIN32
    const HANDLE handle =
        CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    return known ? (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
#else
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
#endif
}

// A path whose last name is no text: `before`, two units that no UTF-8 can
// stand for (bytes where paths are bytes, lone surrogates on Windows), then
// `after` (both ASCII). Messages show each of the two as U+FFFD.
inline std::filesystem::path undecodablePath(const std::filesystem::path& folder,
                                             const std::string& before, const std::string& after)
{
#ifdef _WIN32
    const std::wstring name = std::wstring(before.begin(), before.end()) + L"\xDC00\xDC01" +
                              std::wstring(after.begin(), after.end());
    return folder / name;
#else
    return folder / (before + "\xFF\xFE" + after);
#endif
}

// Whether taking the write permission from a folder keeps this user from
// making files in it: not for root, and not on Windows (access lists decide
// there, not the read-only attribute).
inline bool permissionsLockFolders()
{
#ifdef _WIN32
    return false;
#else
    return ::geteuid() != 0;
#endif
}

// The device that swallows whatever is written to it.
inline std::filesystem::path nullDevice()
{
#ifdef _WIN32
    return "NUL";
#else
    return "/dev/null";
#endif
}

// Sets or removes an environment variable of this process. (An empty value
// removes it on Windows.)
inline void setEnvironment(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value);
#else
    ::setenv(name, value, 1);
#endif
}

inline void unsetEnvironment(const char* name)
{
#ifdef _WIN32
    _putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

// Makes a named pipe in the file system; false where there are none (Windows).
inline bool makeNamedPipe(const std::filesystem::path& pipe)
{
#ifdef _WIN32
    static_cast<void>(pipe);
    return false;
#else
    return ::mkfifo(pipe.c_str(), 0600) == 0;
#endif
}

// A pipe that a thread fills for ever: `start`, then `more` again and again,
// until the reading end is closed with the object. Its path() opens the
// reading end; empty where a pipe has no path (Windows).
class EndlessPipe {
public:
    EndlessPipe(std::string start, std::string more)
    {
#ifndef _WIN32
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        if (::pipe(ends) != 0) {
            throw std::runtime_error("pipe");
        }
        m_read = ends[0];
        m_writer = std::thread([start = std::move(start), more = std::move(more), in = ends[1]] {
            bool ok = ::write(in, start.data(), start.size()) > 0;
            while (ok) {
                ok = ::write(in, more.data(), more.size()) > 0;
            }
            ::close(in);
        });
        m_path = "/proc/self/fd/" + std::to_string(m_read);
#else
        static_cast<void>(start);
        static_cast<void>(more);
#endif
    }
    ~EndlessPipe()
    {
#ifndef _WIN32
        ::close(m_read);
        m_writer.join();
#endif
    }
    EndlessPipe(const EndlessPipe&) = delete;
    EndlessPipe& operator=(const EndlessPipe&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    int m_read = -1;
    std::thread m_writer;
};

}  // namespace pictorel::testing
