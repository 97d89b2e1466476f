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

// Every entry below the root, as paths relative to it.
inline std::set<std::string> tree(const fs::path& root)
{
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::u8string name = fs::relative(entry.path(), root).generic_u8string();
        entries.insert(std::string(name.begin(), name.end()));
    }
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
    ~Scratch() { fs::remove_all(root); }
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
