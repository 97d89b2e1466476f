// Pidgin's smiley theme: the file "theme" and its list icon.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pack/PackFormats.h"

namespace pictorel {

// Pidgin's "theme": a header, then "[default]" with one line per picture:
// the file name, TAB, the texts separated by TABs. Pidgin reads the file in
// lines of at most pidginLineLimit bytes and each line's words into at most
// pidginWordLimit bytes; a longer line or word is cut and the rest read as
// more lines or texts of their own. So a text or file name longer than a
// word, or one holding white space, '\' (an escape to Pidgin) or a control
// character, is left out, and so is a file name that starts with '#', '!'
// or '[' or like a header key; a text that would make its line too long is
// left out. Header values have their control characters turned into spaces,
// '&', '<' and '>' into '+', '(' and ')', and are cut to fit their line.
// Icon= names `iconFile` when it is not empty, else the first picture.
// Pidgin's "Smile!" picker lays its pictures out in a square without a
// scroll bar; only the first pidginPickerLimit() pictures without skin
// tones are shown there, the other lines start with "! ", which hides them
// from the picker while their texts still turn into pictures.
std::string renderPidginTheme(const std::vector<PackEntry>& entries, const PackMeta& meta,
                              bool withAliases, std::string_view iconFile = {});

// How many pictures the picker shows: as many as fit a square of
// pidginPickerSide pixels, which a 1366x768 screen holds with the dialog's
// frame, at the pack's size (0: the chart's own, 72 px), each in a button
// pidginButtonFrame pixels larger than its picture.
std::size_t pidginPickerLimit(int pictureSize);

inline constexpr std::size_t pidginPickerSide = 600;
inline constexpr int pidginButtonFrame = 10;
inline constexpr int pidginChartPictureSize = 72;

inline constexpr std::size_t pidginWordLimit = 63;
inline constexpr std::size_t pidginLineLimit = 255;

// The name of the theme's chat-sized icon: "icon.png", or "icon_2.png" and
// so on when a picture of the pack has that name.
std::string pidginIconName(const std::vector<PackEntry>& entries);

// Whether the pack's icon may be made of this picture: the grinning face,
// or the pack's first picture.
bool pidginIconSource(const PackEntry& entry, bool firstOfPack);

// The pack's icon for Pidgin's theme list: the grinning face (else the first
// picture) of `pictures` made pidginIconSize pixels on its longer side, as
// PNG; empty when there is no such picture or it cannot be converted.
std::string pidginIconPicture(const std::vector<PackEntry>& entries, const PackPictures& pictures);

inline constexpr int pidginIconSize = 24;

}  // namespace pictorel
