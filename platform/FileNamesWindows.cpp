#include "platform/FileNames.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <windows.h>

#include "platform/WindowsOnly.h"

namespace pictorel {

std::wstring wideFromUtf8(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    // Without MB_ERR_INVALID_CHARS a byte that is not UTF-8 becomes U+FFFD.
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

namespace {

// The characters Windows refuses in a name: control characters and \ / : * ? " < > |.
// ':' would name an alternate data stream of another file.
bool isRefusedCharacter(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr;
}

bool isDroppedAtEnd(char c) { return c == '.' || c == ' '; }

// A "\\?\" path goes to the file system as it is, past every length limit.
bool isVerbatim(std::wstring_view path) { return path.starts_with(L"\\\\?\\"); }

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9 and LPT1 to LPT9 (also
// with the superscript digits ¹ ² ³) name devices in every folder, whatever
// extension follows and with spaces before it.
bool isDeviceName(std::string_view name)
{
    std::string base(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') {
        base.pop_back();
    }
    std::transform(base.begin(), base.end(), base.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    static constexpr std::array<std::string_view, 6> plain = {"CON", "PRN",    "AUX",
                                                              "NUL", "CONIN$", "CONOUT$"};
    if (std::find(plain.begin(), plain.end(), base) != plain.end()) {
        return true;
    }
    if (!base.starts_with("COM") && !base.starts_with("LPT")) {
        return false;
    }
    const std::string_view number = std::string_view(base).substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

std::string utf8FromWide(std::wstring_view wide)
{
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

std::filesystem::path pathFromUtf8(std::string_view text) { return wideFromUtf8(text); }

// std::filesystem::absolute takes "\\?\C:\x" for a path on the current drive
// ("C:\?\C:\x"); the system's own function knows every form.
std::filesystem::path fullPath(const std::filesystem::path& path)
{
    const std::wstring& native = path.native();
    if (native.empty() || isVerbatim(native)) {
        return path;
    }
    const DWORD size = GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length =
        size == 0 ? 0 : GetFullPathNameW(native.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return path;
    }
    full.resize(length);
    return full;
}

std::wstring systemPath(const std::filesystem::path& path)
{
    const std::wstring full = fullPath(path).native();
    if (isVerbatim(full) || full.starts_with(L"\\\\.\\")) {
        return full;
    }
    if (full.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
        return L"\\\\?\\" + full;
    }
    return full;
}

std::string pathToUtf8(const std::filesystem::path& path) { return utf8FromWide(path.native()); }

std::string genericPathToUtf8(const std::filesystem::path& path)
{
    return utf8FromWide(path.generic_wstring());
}

bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           std::none_of(name.begin(), name.end(), isRefusedCharacter) &&
           !isDroppedAtEnd(name.back()) && !isDeviceName(name);
}

std::string plainFileName(std::string_view name)
{
    if (name == "." || name == "..") {
        return {};
    }
    std::string plain(name);
    std::replace_if(plain.begin(), plain.end(), isRefusedCharacter, '_');
    for (auto c = plain.rbegin(); c != plain.rend() && isDroppedAtEnd(*c); ++c) {
        *c = '_';
    }
    return isDeviceName(plain) ? "_" + plain : plain;
}

std::string deviceNameIn(const std::filesystem::path& path)
{
    for (const std::filesystem::path& part : path.relative_path()) {
        std::string name = pathToUtf8(part);
        if (isDeviceName(name)) {
            return name;
        }
    }
    return {};
}

// NTFS and FAT take 255 UTF-16 units.
bool isTooLongFileName(std::string_view name) { return wideFromUtf8(name).size() > 255; }

std::string fileNameKey(std::string_view name)
{
    std::wstring wide = wideFromUtf8(name);
    if (wide.empty()) {
        return {};
    }
    // The file systems compare names by one upper-case table, not by locale.
    std::wstring upper(wide.size(), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                  static_cast<int>(wide.size()), upper.data(), static_cast<int>(upper.size()),
                  nullptr, nullptr, 0);
    return utf8FromWide(upper);
}

}  // namespace pictorel
