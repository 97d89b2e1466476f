// What the Windows sources of this layer share and nothing else may use.
#pragma once

#include <string>
#include <string_view>

namespace pictorel {

// The error number for a Windows system error code (GetLastError()): the
// errno value of the same meaning where there is one, else a number above
// every errno value that stands for the code itself.
int windowsErrorNumber(unsigned long code);

// Windows' UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8FromWide(std::wstring_view wide);

}  // namespace pictorel
