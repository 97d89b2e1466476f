/*
 * Registers a user-installed font with Windows by writing a value under the per-user Fonts
 * registry key, named after the family and holding the font file's full path, then loading the
 * font for the running session. Unregistering unloads the font first and then deletes that value;
 * a missing key or value means there is nothing to undo. Registry failures become PictorelError
 * carrying the system's message for the status code.
 */
#include "platform/FontInstall.h"

#include <windows.h>

#include <shlobj.h>

#include "platform/Errors.h"
#include "platform/WindowsOnly.h"
#include "text/Encoding.h"

namespace pictorel {

namespace {

// Where Windows 10 and later look for the fonts a user installed alone.
constexpr wchar_t fontsKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// The registry value's name, as the system's own installer writes it.
std::wstring valueName(const std::string& family)
{
    // Example: family Emoji gives the value name "Emoji (TrueType)"; the UTF-16 code units are
    // copied one by one into wchar_t, which is 16 bits on Windows.
    const std::u16string name = utf8ToUtf16(family + " (TrueType)");
    return std::wstring(name.begin(), name.end());
}

PictorelError registryError(LSTATUS status)
{
    return PictorelError(fontRegistryText +
                         systemErrorText(windowsErrorNumber(static_cast<unsigned long>(status))));
}

}  // namespace

std::filesystem::path userFontFolder()
{
    PWSTR folder = nullptr;
    // The returned string has to be freed on failure too; CoTaskMemFree accepts null.
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder) != S_OK) {
        CoTaskMemFree(folder);
        throw PictorelError(localAppDataUnknownText);
    }
    std::filesystem::path path(folder);
    CoTaskMemFree(folder);
    return path / L"Microsoft" / L"Windows" / L"Fonts";
}

std::vector<std::string> registerUserFont(const std::filesystem::path& installed,
                                          const std::string& family)
{
    HKEY key = nullptr;
    // Creates the key when it does not exist yet, opened only for setting values.
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, fontsKey, 0, nullptr, 0, KEY_SET_VALUE,
                                     nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        throw registryError(status);
    }
    const std::wstring path = installed.wstring();
    // REG_SZ sizes are in bytes and include the terminating null: a 20-character path gives (20 +
    // 1) * 2 = 42 bytes.
    status = RegSetValueExW(key, valueName(family).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(path.c_str()),
                            static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        throw registryError(status);
    }
    // Loads the font for the current session as well; its result is not checked.
    AddFontResourceW(path.c_str());
    return {fontRegisteredText(family)};
}

std::vector<std::string> unregisterUserFont(const std::filesystem::path& installed,
                                            const std::string& family)
{
    // Unloaded first, whether or not the registry value exists.
    RemoveFontResourceW(installed.wstring().c_str());
    HKEY key = nullptr;
    // Without the key there is nothing to remove: no line and no error.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, fontsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
        return {};
    }
    const LSTATUS status = RegDeleteValueW(key, valueName(family).c_str());
    RegCloseKey(key);
    // A value already gone is no error; the empty list says nothing was removed.
    if (status == ERROR_FILE_NOT_FOUND) {
        return {};
    }
    if (status != ERROR_SUCCESS) {
        throw registryError(status);
    }
    return {fontUnregisteredText(family)};
}

std::string refreshUserFonts()
{
    // Running programs hear of it; they need not wait for it.
    PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    return fontsChangedText;
}

}  // namespace pictorel
