// Making a font in the user's font folder known to the system, and taking
// it back again.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pictorel {

// The user's font folder: $XDG_DATA_HOME/fonts (~/.local/share/fonts) on
// Linux, %LOCALAPPDATA%\Microsoft\Windows\Fonts on Windows.
std::filesystem::path userFontFolder();

// Makes the system take the font `installed` (in userFontFolder()) of the
// family `family`: on Linux a fontconfig file that puts the family first for
// emoji, then the font cache refreshed; on Windows the font registered for
// the user. Returns German lines saying what was done. Throws PictorelError
// (German) when a file cannot be written or the system refuses.
std::vector<std::string> registerUserFont(const std::filesystem::path& installed,
                                          const std::string& family);

// Undoes exactly what registerUserFont() made for them; the lines say what
// was removed, none when nothing was there. The font file itself stays.
std::vector<std::string> unregisterUserFont(const std::filesystem::path& installed,
                                            const std::string& family);

// Tells the system that the font folder changed (after the font file came
// or went): the line says so.
std::string refreshUserFonts();

}  // namespace pictorel
