// What the Windows sources of this layer share and nothing else may use.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pictorel {

// The error number for a Windows system error code (GetLastError()): the
// errno value of the same meaning where there is one, else a number above
// every errno value that stands for the code itself.
int windowsErrorNumber(unsigned long code);

// Windows' UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8FromWide(std::wstring_view wide);

// UTF-8 text as Windows' UTF-16; a byte that is not UTF-8 becomes U+FFFD.
std::wstring wideFromUtf8(std::string_view text);

// The full path as Windows' file functions take it at any length, past
// MAX_PATH: a drive or network path in the "\\?\" form.
std::wstring systemPath(const std::filesystem::path& path);

}  // namespace pictorel
