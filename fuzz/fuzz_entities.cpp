// decodeCharacterReferences against a direct reading of its rules (table
// bisection, number text), plus appendCodePoint round trips.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "text/CharacterReferences.h"

using namespace pictorel;

namespace {

// The value of one hex digit in either case, or -1 for any other unit.
int hexDigit(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

// Reads the text between "&#" and ";" by the rules the decoder is held to: leading spaces, one
// optional sign, then hex after "$", "x", "X", "0x" or "0X", else decimal. A negative value wraps
// round in 32 bits, so "-1" gives 0xFFFFFFFF.
std::optional<std::uint32_t> parseNumber(std::u16string_view text)
{
    // Everything from the first NUL on is ignored.
    text = text.substr(0, text.find(u'\0'));
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const std::u16string_view rest = text.substr(i);
    std::uint32_t value = 0;
    if (rest.starts_with(u"$") || rest.starts_with(u"x") || rest.starts_with(u"X") ||
        rest.starts_with(u"0x") || rest.starts_with(u"0X")) {
        // Only the "0x" and "0X" prefixes begin with '0', and they are two units long.
        std::size_t j = (rest[0] == u'0') ? 2 : 1;
        // A prefix with no digits after it is no number.
        if (j == rest.size())
            return std::nullopt;
        int significant = 0;
        for (; j < rest.size(); ++j) {
            const int digit = hexDigit(rest[j]);
            if (digit < 0)
                return std::nullopt;
            // Leading zeros do not count, so "x000000041" is accepted, but nine significant digits
            // are refused, which keeps the value within 32 bits.
            if (value != 0 || digit != 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            value = value << 4 | static_cast<std::uint32_t>(digit);
        }
        return negative ? 0u - value : value;
    }
    if (rest.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (char16_t unit : rest) {
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (unit - u'0');
        // Checked at every digit so that a long run cannot overflow; 2147483648 is let through
        // here for "-2147483648".
        if (magnitude > 2147483648u)
            return std::nullopt;
    }
    // A positive decimal must fit a signed 32-bit value: "2147483648" is refused, "-2147483648"
    // gives 0x80000000.
    if (!negative && magnitude > 2147483647u)
        return std::nullopt;
    return negative ? static_cast<std::uint32_t>(0u - magnitude)
                    : static_cast<std::uint32_t>(magnitude);
}

// Halves the range of entityNames by comparing each name with the whole window, and returns the
// first name found that the window starts with, or null.
const EntityName* bisect(std::string_view window)
{
    int low = 0;
    int high = static_cast<int>(entityNames.size()) - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const std::string_view name = entityNames[middle].name;
        if (window.starts_with(name))
            return &entityNames[middle];
        if (name.compare(window) > 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return nullptr;
}

// Empty where the outcome is the decoder's own choice: a "&#" with no ';'
// after it, or a name window holding non-ASCII characters.
std::optional<std::u16string> referenceDecode(std::u16string_view text)
{
    std::u16string out;
    std::size_t p = 0;
    while (p < text.size()) {
        if (text[p] != u'&') {
            out += text[p++];
            continue;
        }
        ++p;
        // A numeric reference runs to the next ';'. Its text is copied back unchanged when
        // parseNumber refuses it.
        if (p < text.size() && text[p] == u'#') {
            const std::size_t semicolon = text.find(u';', p);
            if (semicolon == std::u16string_view::npos)
                return std::nullopt;
            const std::u16string_view number = text.substr(p + 1, semicolon - p - 1);
            if (const auto value = parseNumber(number)) {
                appendCodePoint(out, *value);
            } else {
                out += u"&#";
                out += number;
                out += u';';
            }
            p = semicolon + 1;
            continue;
        }
        // At most 32 units after the '&' are looked at when matching a name.
        const std::u16string_view units = text.substr(p, 32);
        std::string window;
        for (char16_t unit : units) {
            if (unit >= 0x80)
                return std::nullopt;
            window += static_cast<char>(unit);
        }
        const EntityName* row = bisect(window);
        // An unknown name keeps its '&', and scanning goes on right after it.
        if (row == nullptr) {
            out += u'&';
            continue;
        }
        // A row's value holds up to two units: the low 16 bits first, then the high 16 bits when
        // they are not zero.
        out += static_cast<char16_t>(row->value & 0xFFFF);
        if (row->value > 0xFFFF)
            out += static_cast<char16_t>(row->value >> 16);
        p += row->name.size();
        // A name without its own ';' also takes a ';' that follows it.
        if (!row->name.ends_with(';') && window.size() > row->name.size() &&
            window[row->name.size()] == ';')
            ++p;
    }
    return out;
}

void checkCodePoint(std::uint32_t value)
{
    std::u16string text;
    appendCodePoint(text, value);
    if (value < 0x10000) {
        // Without an else here, a value below 0x10000 would be compared as a surrogate pair.
        FUZZ_CHECK(text.size() == 1 && text[0] == value);
    } else {
        FUZZ_CHECK(text.size() == 2);
        FUZZ_CHECK(text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 &&
                   text[1] <= 0xDFFF);
        const std::uint32_t back = 0x10000 + ((text[0] - 0xD800u) << 10) + (text[1] - 0xDC00u);
        // Values above U+10FFFF wrap within the 20 bits of a pair: 0x110000 gives back 0x10000.
        FUZZ_CHECK(back == 0x10000 + ((value - 0x10000) & 0xFFFFF));
    }

    // Read as signed, so 0xFFFFFFFF is written "-1", which parseNumber wraps back to the same
    // value.
    const std::string decimal = std::to_string(static_cast<std::int32_t>(value));
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", value);
    for (const std::string& reference : {"&#" + decimal + ";", "&#x" + std::string(hex) + ";"}) {
        FUZZ_CHECK(decodeCharacterReferences(std::u16string(reference.begin(), reference.end())) ==
                   text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t option = input.takeByte();
    // Option 0xFF takes the next four bytes, high byte first, as a code point; missing bytes count
    // as zero.
    if (option == 0xFF) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | input.takeByte();
        checkCodePoint(value);
        return 0;
    }
    const std::u16string text = input.restAsText(option);
    const std::u16string decoded = decodeCharacterReferences(text);

    // Every reference is at least as long as what it stands for.
    FUZZ_CHECK(decoded.size() <= text.size());
    // Text without '&' has nothing to decode.
    if (text.find(u'&') == std::u16string::npos) {
        FUZZ_CHECK(decoded == text);
    }
    if (const auto expected = referenceDecode(text)) {
        FUZZ_CHECK(decoded == *expected);
    }
    return 0;
}
