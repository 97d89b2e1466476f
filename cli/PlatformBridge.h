// Everything the command line takes from the layers below pack: text
// conversion, paths as messages show them, folder creation and writing a
// whole file. Kept together so that it can move onto pack's own functions.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace pictorel {

std::string utf8Of(std::u16string_view text);

// The absolute form of a path as messages show it (UTF-8).
std::string pathText(const std::filesystem::path& path);

// Creates the folder and every missing one above it; true when the folder
// itself was made. Throws PictorelError "Ordner ... kann nicht angelegt werden."
bool makeFolder(const std::filesystem::path& folder);

// A column's folder inside the output folder (created when missing). The
// output folder is the user's choice and may be reached through links; the
// column's folder is the program's own: one that exists as anything but a
// plain folder, a link above all, is refused, so that no file lands outside
// the output folder. True when the column's folder was made.
bool makeColumnFolder(const std::filesystem::path& out, const std::filesystem::path& folder);

// Writes the file whole: a failure leaves an earlier file as it was.
void writeWholeFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace pictorel
