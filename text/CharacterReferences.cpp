#include "text/CharacterReferences.h"

#include <algorithm>

#include "text/Encoding.h"
#include "text/Unicode.h"
#include "text/Utf16Scan.h"

namespace pictorel {

namespace {

// The longest name, "counterClockwiseContourIntegral;", fills the window.
constexpr std::size_t windowLength = 32;

constexpr bool isAsciiLetter(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

// The number text of "&#...;": leading spaces, one optional sign, then decimal
// digits or a hexadecimal prefix ('$', 'x', 'X', "0x", "0X") with hexadecimal
// digits. It ends at its end or at its first U+0000. Anything else fails.
// Kept out of line: inlined into the decoder, its digit loop compiles longer.
[[gnu::noinline]] bool convertNumberText(std::u16string_view text, std::uint32_t& result)
{
    const std::size_t nul = text.find(u'\0');
    if (nul != std::u16string_view::npos) {
        text = text.substr(0, nul);
    }
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hexadecimal = false;
    if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hexadecimal = true;
        i += 1;
    } else if (i + 1 < text.size() && text[i] == u'0' &&
               (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hexadecimal = true;
        i += 2;
    }
    if (i == text.size()) {
        return false;
    }

    if (hexadecimal) {
        std::uint32_t value = 0;
        int significant = 0;
        for (; i < text.size(); ++i) {
            const int digit = hexDigitValue(text[i]);
            if (digit < 0) {
                return false;
            }
            if (value != 0 || digit != 0) {
                if (++significant > 8) {
                    return false;
                }
                value = (value << 4) | static_cast<std::uint32_t>(digit);
            }
        }
        result = negative ? 0U - value : value;
        return true;
    }

    // Decimal: the magnitude may reach 2^31 only with a '-'.
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < u'0' || unit > u'9') {
            return false;
        }
        magnitude = magnitude * 10 + (unit - u'0');
        if (magnitude > 0x80000000ULL) {
            return false;
        }
    }
    if (!negative && magnitude > 0x7FFFFFFFULL) {
        return false;
    }
    const auto value = static_cast<std::uint32_t>(magnitude);
    result = negative ? 0U - value : value;
    return true;
}

// The window as ANSI byte text, cut after its first non-ASCII unit: a name
// is pure ASCII, so the search can never look past that unit, and its byte
// (a Windows-1252 letter from 80 up, or '?') equals no name character.
std::size_t makeWindow(std::u16string_view units, char (&bytes)[windowLength])
{
    const std::size_t count = std::min(units.size(), windowLength);
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (unit >= 0x80) {
            bytes[i] = utf16ToAnsi(std::u16string_view(&unit, 1))[0];
            return i + 1;
        }
        bytes[i] = static_cast<char>(unit);
    }
    return count;
}

// Decodes the reference whose '&' stands before `p`; returns where the scan
// goes on. `semicolon` caches the first ';' at or after some earlier
// position (the text's size: none there), so that the search for it stays linear.
std::size_t decodeReference(std::u16string_view text, std::size_t p, std::size_t& semicolon,
                            bool& semicolonKnown, std::u16string& out)
{
    if (p < text.size() && text[p] == u'#') {
        if (!semicolonKnown || semicolon < p) {
            semicolon = findUnit(text.data(), p, text.size(), u';');
            semicolonKnown = true;
        }
        if (semicolon == text.size()) {
            // No ';' will ever close it: keep the '&' and read on from the '#'.
            out += u'&';
            return p;
        }
        std::uint32_t value = 0;
        if (convertNumberText(text.substr(p + 1, semicolon - p - 1), value)) {
            appendCodePoint(out, value);
        } else {
            out.append(text.substr(p - 1, semicolon - p + 2));
        }
        return semicolon + 1;
    }

    // Every name begins with a letter; anything else can match no row.
    if (p >= text.size() || !isAsciiLetter(text[p])) {
        out += u'&';
        return p;
    }
    char bytes[windowLength];
    const std::size_t windowUnits = std::min(text.size() - p, windowLength);
    const std::size_t length = makeWindow(text.substr(p, windowUnits), bytes);
    const EntityName* entity =
        findNamedReference(std::string_view(bytes, length), 0, entityCount - 1);
    if (entity == nullptr) {
        out += u'&';
        return p;
    }
    out += static_cast<char16_t>(entity->value & 0xFFFF);
    if (entity->value > 0xFFFF) {
        out += static_cast<char16_t>(entity->value >> 16);
    }
    const std::size_t nameLength = entity->name.size();
    std::size_t next = p + nameLength;
    // A legacy name also swallows the ';' of its full form.
    if (entity->name.back() != ';' && nameLength < windowUnits && text[next] == u';') {
        ++next;
    }
    return next;
}

}  // namespace

const EntityName* findNamedReference(std::string_view window, int low, int high)
{
    low = std::max(low, 0);
    high = std::min(high, static_cast<int>(entityCount) - 1);
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const EntityName& row = entityNames[static_cast<std::size_t>(middle)];
        if (window.substr(0, row.name.size()) == row.name) {
            return &row;
        }
        // Ordinal byte order: char_traits<char> compares as unsigned char.
        if (row.name.compare(window) > 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return nullptr;
}

std::u16string decodeCharacterReferences(std::u16string_view text)
{
    // Runs without '&' are searched and copied a cache-sized block at a time,
    // so a long run is read from memory once.
    constexpr std::size_t block = 8192;
    // No reference decodes to more units than it takes, so one allocation suffices.
    std::u16string out;
    out.reserve(text.size());
    std::size_t semicolon = text.size();
    bool semicolonKnown = false;
    std::size_t p = 0;
    while (p < text.size()) {
        const std::size_t limit = std::min(text.size(), p + block);
        const std::size_t ampersand = findNearUnit(text.data(), p, limit, u'&');
        if (ampersand == limit) {
            out.append(text.substr(p, limit - p));
            p = limit;
            continue;
        }
        out.append(text.substr(p, ampersand - p));
        p = decodeReference(text, ampersand + 1, semicolon, semicolonKnown, out);
    }
    return out;
}

void appendCodePoint(std::u16string& out, std::uint32_t codePoint)
{
    char16_t units[2];
    out.append(units, encodeUtf16(codePoint, units));
}

}  // namespace pictorel
