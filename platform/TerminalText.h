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

// The cells a terminal gives `text` (UTF-8, controls escaped): two for wide
// characters (CJK, emoji), none for combining marks and joiners. Where
// terminals differ it counts more, so that a line counted to fit does fit.
std::size_t displayCells(std::string_view text);

// The start of `text` that takes at most `cells` cells, cut between
// characters.
std::string_view cutToCells(std::string_view text, std::size_t cells);

}  // namespace pictorel
