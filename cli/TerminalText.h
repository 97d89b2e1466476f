// Text from a chart made safe to print: a column title or a folder named
// after one may hold control characters that a terminal would obey
// (ESC ] 0 ; ... BEL sets its title).
#pragma once

#include <string>
#include <string_view>

namespace pictorel {

// `text` (UTF-8) with every C0 control character, DEL and C1 control
// character written as \xHH (C1 as \u0080 ... \u009F); the rest unchanged.
std::string escapeControls(std::string_view text);

// Every line of `text` escaped, its line ends kept.
std::string escapeControlsPerLine(std::string_view text);

}  // namespace pictorel
