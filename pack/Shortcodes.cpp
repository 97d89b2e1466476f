#include "pack/detail/Shortcodes.h"

#include <cstddef>
#include <utility>

#include "text/Utf8.h"

namespace pictorel {

namespace {

// Plain spellings of U+00C0 … U+017F; nullptr for the two signs among them.
// clang-format off
constexpr const char* latinLetters[] = {
    // U+00C0: À Á Â Ã Ä Å Æ Ç È É Ê Ë Ì Í Î Ï
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    // U+00D0: Ð Ñ Ò Ó Ô Õ Ö × Ø Ù Ú Û Ü Ý Þ ß
    "d", "n", "o", "o", "o", "o", "o", nullptr, "o", "u", "u", "u", "u", "y", "th", "ss",
    // U+00E0: à á â ã ä å æ ç è é ê ë ì í î ï
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    // U+00F0: ð ñ ò ó ô õ ö ÷ ø ù ú û ü ý þ ÿ
    "d", "n", "o", "o", "o", "o", "o", nullptr, "o", "u", "u", "u", "u", "y", "th", "y",
    // U+0100: Ā ā Ă ă Ą ą Ć ć Ĉ ĉ Ċ ċ Č č Ď ď
    "a", "a", "a", "a", "a", "a", "c", "c", "c", "c", "c", "c", "c", "c", "d", "d",
    // U+0110: Đ đ Ē ē Ĕ ĕ Ė ė Ę ę Ě ě Ĝ ĝ Ğ ğ
    "d", "d", "e", "e", "e", "e", "e", "e", "e", "e", "e", "e", "g", "g", "g", "g",
    // U+0120: Ġ ġ Ģ ģ Ĥ ĥ Ħ ħ Ĩ ĩ Ī ī Ĭ ĭ Į į
    "g", "g", "g", "g", "h", "h", "h", "h", "i", "i", "i", "i", "i", "i", "i", "i",
    // U+0130: İ ı Ĳ ĳ Ĵ ĵ Ķ ķ ĸ Ĺ ĺ Ļ ļ Ľ ľ Ŀ
    "i", "i", "ij", "ij", "j", "j", "k", "k", "k", "l", "l", "l", "l", "l", "l", "l",
    // U+0140: ŀ Ł ł Ń ń Ņ ņ Ň ň ŉ Ŋ ŋ Ō ō Ŏ ŏ
    "l", "l", "l", "n", "n", "n", "n", "n", "n", "n", "ng", "ng", "o", "o", "o", "o",
    // U+0150: Ő ő Œ œ Ŕ ŕ Ŗ ŗ Ř ř Ś ś Ŝ ŝ Ş ş
    "o", "o", "oe", "oe", "r", "r", "r", "r", "r", "r", "s", "s", "s", "s", "s", "s",
    // U+0160: Š š Ţ ţ Ť ť Ŧ ŧ Ũ ũ Ū ū Ŭ ŭ Ů ů
    "s", "s", "t", "t", "t", "t", "t", "t", "u", "u", "u", "u", "u", "u", "u", "u",
    // U+0170: Ű ű Ų ų Ŵ ŵ Ŷ ŷ Ÿ Ź ź Ż ż Ž ž ſ
    "u", "u", "u", "u", "w", "w", "y", "y", "y", "z", "z", "z", "z", "z", "z", "s",
};
// clang-format on
static_assert(std::size(latinLetters) == 0x180 - 0xC0);

// The plain spelling of a letter or digit, "" for a mark that belongs to
// the letter before it, nullptr for anything else.
const char* plainSpelling(char32_t c, char (&ascii)[2])
{
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        ascii[0] = static_cast<char>(c);
        return ascii;
    }
    if (c >= 'A' && c <= 'Z') {
        ascii[0] = static_cast<char>(c - 'A' + 'a');
        return ascii;
    }
    if (c == 0xAA) {  // ª
        return "a";
    }
    if (c == 0xBA) {  // º
        return "o";
    }
    if (c >= 0xC0 && c < 0x180) {
        return latinLetters[c - 0xC0];
    }
    // Combining diacritical marks, as in a decomposed "n" + U+0303.
    if (c >= 0x300 && c <= 0x36F) {
        return "";
    }
    return nullptr;
}

// The Unicode names of the ASCII symbols U+0021 … U+002F, U+003A … U+0040,
// U+005B … U+0060 and U+007B … U+007E, as typed words.
// clang-format off
constexpr std::pair<char, const char*> symbolNames[] = {
    {'!', "exclamation_mark"}, {'"', "quotation_mark"}, {'#', "number_sign"},
    {'$', "dollar_sign"}, {'%', "percent_sign"}, {'&', "ampersand"}, {'\'', "apostrophe"},
    {'(', "left_parenthesis"}, {')', "right_parenthesis"}, {'*', "asterisk"},
    {'+', "plus_sign"}, {',', "comma"}, {'-', "hyphen_minus"}, {'.', "full_stop"},
    {'/', "solidus"}, {':', "colon"}, {';', "semicolon"}, {'<', "less_than_sign"},
    {'=', "equals_sign"}, {'>', "greater_than_sign"}, {'?', "question_mark"},
    {'@', "commercial_at"}, {'[', "left_square_bracket"}, {'\\', "reverse_solidus"},
    {']', "right_square_bracket"}, {'^', "circumflex_accent"}, {'_', "low_line"},
    {'`', "grave_accent"}, {'{', "left_curly_bracket"}, {'|', "vertical_line"},
    {'}', "right_curly_bracket"}, {'~', "tilde"},
};
// clang-format on

const char* symbolName(char32_t c)
{
    for (const auto& [symbol, name] : symbolNames) {
        if (static_cast<char32_t>(static_cast<unsigned char>(symbol)) == c) {
            return name;
        }
    }
    return nullptr;
}

// Whether a part of a short name holds a letter or digit.
bool spellsAnything(std::string_view part)
{
    for (std::size_t pos = 0; pos < part.size();) {
        char ascii[2] = {0, 0};
        const char* spelling = plainSpelling(nextCodePoint(part, pos), ascii);
        if (spelling != nullptr && *spelling != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string shortcodeFromName(std::string_view shortName)
{
    std::string code;
    bool pendingSeparator = false;
    const auto addWord = [&](const char* word) {
        if (pendingSeparator && !code.empty()) {
            code += '_';
        }
        pendingSeparator = false;
        code += word;
    };
    // A short name is made of parts ("keycap: *", "family: man, girl"); a
    // part without a letter or digit spells its ASCII symbols by name.
    for (std::size_t start = 0; start <= shortName.size();) {
        std::size_t end = shortName.find_first_of(":,", start);
        if (end == std::string_view::npos) {
            end = shortName.size();
        }
        const std::string_view part = shortName.substr(start, end - start);
        const bool symbolsOnly = !spellsAnything(part);
        for (std::size_t pos = 0; pos < part.size();) {
            char ascii[2] = {0, 0};
            const char32_t c = nextCodePoint(part, pos);
            const char* spelling = symbolsOnly ? symbolName(c) : plainSpelling(c, ascii);
            if (spelling == nullptr) {
                pendingSeparator = true;
            } else if (*spelling != '\0') {
                addWord(spelling);
                pendingSeparator = symbolsOnly;
            }
        }
        pendingSeparator = true;
        start = end + 1;
    }
    return code;
}

std::string ShortcodeRegistry::claim(std::string_view shortName, std::string_view anchorName)
{
    if (shortName.empty()) {
        return {};
    }
    std::string code = shortcodeFromName(shortName);
    if (code.empty() || m_used.contains(code)) {
        const std::string anchor = shortcodeFromName(anchorName);
        if (!code.empty() && !anchor.empty()) {
            code += '_';
        }
        code += anchor;
        const std::string base = code.empty() ? std::string("emoji") : code;
        if (code.empty()) {
            code = base;
        }
        if (m_used.contains(code)) {
            unsigned& serial = m_nextSerial.try_emplace(base, 2).first->second;
            do {
                code = base + '_' + std::to_string(serial++);
            } while (m_used.contains(code));
        }
    }
    m_used.insert(code);
    return code;
}

bool ShortcodeRegistry::contains(std::string_view shortcode) const
{
    return m_used.contains(shortcode);
}

}  // namespace pictorel
