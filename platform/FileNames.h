// File names and paths as this system takes them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pictorel {

// The path that UTF-8 text names. Every text that becomes a path goes through
// here: some systems' std::filesystem::path(std::string) reads the bytes in a
// legacy code page. Bytes that are not UTF-8 are kept where the system's paths
// are bytes, else they become U+FFFD.
std::filesystem::path pathFromUtf8(std::string_view text);

// The path as UTF-8 text, the inverse of pathFromUtf8 (where the system's
// paths are bytes, the bytes as they are).
std::string pathToUtf8(const std::filesystem::path& path);

// The path as UTF-8 text with '/' between its parts on every system.
std::string genericPathToUtf8(const std::filesystem::path& path);

// The absolute form of `path` with "." and ".." resolved, as the system
// reads it. On Windows by the system's own rules, which keep the
// "\\?\" and "\\.\" forms working; a "\\?\" path is left as it is.
std::filesystem::path fullPath(const std::filesystem::path& path);

// Whether `name` (UTF-8) names one file right inside a folder, as it is: not
// empty, ".", "..", nor holding '/' or NUL; on Windows neither \ : * ? " < > |
// nor control characters, no device name (CON, NUL, COM1, LPT1, CONIN$, ...,
// also with an extension) and no dot or space at its end.
bool isPlainFileName(std::string_view name);

// `name` made a plain file name: each character the system refuses becomes
// '_', as does a dot or space at the end where the system drops those; a
// device name gets a '_' in front. Empty for "", "." and "..".
std::string plainFileName(std::string_view name);

// Whether `name` (UTF-8) is longer than the file system takes one name.
bool isTooLongFileName(std::string_view name);

// The first part of `path` that names a device in every folder rather than a
// file or folder (Windows: CON, NUL, COM1, CONIN$, ..., also with an
// extension), as UTF-8; empty when there is none or the system has no such
// names.
std::string deviceNameIn(const std::filesystem::path& path);

// Two names are one file in a folder when their keys are equal: the name
// itself where names are case-sensitive, else its upper-case form.
std::string fileNameKey(std::string_view name);

}  // namespace pictorel
