// A scratch folder for tests that read and write real files.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/support/TestSystem.h"

namespace pictorel::testing {

namespace fs = std::filesystem;

inline std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeText(const fs::path& file, std::string_view text)
{
    std::ofstream(file, std::ios::binary) << text;
}

#ifdef _WIN32
// The C run-time's folder listing stops at MAX_PATH; the system's does not.
inline void addTree(const std::wstring& folder, const std::string& prefix,
                    std::set<std::string>& entries)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("FindFirstFileW");
    }
    do {
        const std::wstring wide = found.cFileName;
        if (wide == L"." || wide == L"..") {
            continue;
        }
        const std::u8string name = fs::path(wide).u8string();
        const std::string entry = prefix + std::string(name.begin(), name.end());
        entries.insert(entry);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            addTree(folder + L"\\" + wide, entry + "/", entries);
        }
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
}

// Removes the folder and everything in it, past MAX_PATH too.
inline void removeTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring path = folder + L"\\" + found.cFileName;
            if (std::wstring_view(found.cFileName) == L"." ||
                std::wstring_view(found.cFileName) == L"..") {
                continue;
            }
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                RemoveDirectoryW(path.c_str());
            } else {
                removeTree(path);
            }
        } while (FindNextFileW(search, &found) != 0);
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}
#endif

// Every entry below the root, as paths relative to it.
inline std::set<std::string> tree(const fs::path& root)
{
    std::set<std::string> entries;
#ifdef _WIN32
    addTree(root.native(), "", entries);
#else
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::u8string name = fs::relative(entry.path(), root).generic_u8string();
        entries.insert(std::string(name.begin(), name.end()));
    }
#endif
    return entries;
}

// The text in UTF-16 with its byte order mark, in either byte order.
inline std::string utf16Bytes(std::u16string_view text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class Scratch {
public:
    Scratch() { root = fs::canonical(makeUniqueFolder(fs::temp_directory_path(), "pictorel")); }
#ifdef _WIN32
    ~Scratch() { removeTree(longPathForm(root).native()); }
#else
    ~Scratch() { fs::remove_all(root); }
#endif
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Writes the bytes as the file `name` in the folder and gives its path.
    fs::path write(const std::string& name, std::string_view bytes) const
    {
        const fs::path file = root / name;
        writeText(file, bytes);
        return file;
    }

    fs::path root;
};

}  // namespace pictorel::testing
