// Typed names for emoji, such as "grinning_face", made from their CLDR short names.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace pictorel {

// The short name as a typed name: ASCII letters lower-cased, digits kept,
// the Latin letters of Latin-1 Supplement and Latin Extended-A spelt in
// plain letters ("ñ" -> "n", "ß" -> "ss", "Æ" -> "ae"), combining marks
// dropped, every run of other characters (and of bytes that are not UTF-8)
// one '_', and none at either end. A part of the name between ':' and ','
// that holds no letter or digit spells its ASCII symbols by their Unicode
// names instead, one word each: "keycap: *" -> "keycap_asterisk", "keycap:
// #" -> "keycap_number_sign" (while "Bosnia & Herzegovina" keeps its words
// only). Empty when nothing is left.
std::string shortcodeFromName(std::string_view shortName);

// Hands out the shortcodes of one pack, each at most once.
class ShortcodeRegistry {
public:
    // The shortcode of a row: empty for a row without a name. Otherwise the
    // folded name; when that is empty or already handed out, the row's
    // anchor name (folded the same way) is joined to it with '_', and while
    // that is taken too, "_2", "_3", … follows ("emoji" stands in for a
    // name and anchor that both fold to nothing).
    std::string claim(std::string_view shortName, std::string_view anchorName);

    // Whether the code was handed out already.
    bool contains(std::string_view shortcode) const;

private:
    std::set<std::string, std::less<>> m_used;
    // The next serial worth trying per base: those below it were taken when
    // last tried and stay taken, so a run of rows with one name stays linear.
    std::map<std::string, unsigned, std::less<>> m_nextSerial;
};

}  // namespace pictorel
