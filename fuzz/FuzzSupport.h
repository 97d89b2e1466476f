// Shared by the fuzz targets: turning raw bytes into options and texts, and
// checks that stop the run with a message.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "text/Encoding.h"

namespace pictorel::fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what)
{
    std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, what);
    std::abort();
}

// Unlike assert, stays active in optimised builds.
#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::pictorel::fuzz::fail(__FILE__, __LINE__, #condition))

// A scratch path of this process in the temporary folder, removed at exit.
// A run that crashed cannot remove its own, so those of processes that are
// gone are removed here.
inline std::filesystem::path scratchPath(const std::string& prefix)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename();
        if (name.starts_with(prefix)) {
            const int pid = std::atoi(name.c_str() + prefix.size());
            if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) {
                fs::remove_all(entry.path(), error);
            }
        }
    }
    static fs::path path;
    path = folder / (prefix + std::to_string(getpid()));
    fs::remove_all(path, error);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    });
    return path;
}

// Takes option bytes from the front of the input; the rest is the payload.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint8_t takeByte()
    {
        if (m_size == 0) {
            return 0;
        }
        --m_size;
        return *m_data++;
    }

    std::string_view rest() const { return {reinterpret_cast<const char*>(m_data), m_size}; }

    // The rest as UTF-16 by one of three readings chosen by `how`: one unit per
    // byte (markup built from ASCII dictionary words), UTF-8 (any character,
    // still readable), or little-endian pairs (every unit, lone surrogates included).
    std::u16string restAsText(std::uint8_t how) const
    {
        const std::string_view bytes = rest();
        switch (how % 3) {
            case 0: {
                std::u16string text(bytes.size(), u'\0');
                for (std::size_t i = 0; i < text.size(); ++i) {
                    text[i] = static_cast<std::uint8_t>(bytes[i]);
                }
                return text;
            }
            case 1:
                return utf8ToUtf16(bytes);
            default: {
                std::u16string text(bytes.size() / 2, u'\0');
                for (std::size_t i = 0; i < text.size(); ++i) {
                    text[i] =
                        static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                              static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
                }
                return text;
            }
        }
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// A scratch file's bytes, or empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& file, std::string_view bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace pictorel::fuzz
