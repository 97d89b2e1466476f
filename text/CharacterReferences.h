// Character references and code points to UTF-16 text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pictorel {

// One row of the named reference table: the name without its '&' (with the
// final ';' where the row has one) and up to two UTF-16 units, the first in
// the low 16 bits, the second (or 0) in the high 16 bits.
struct EntityName {
    std::string_view name;
    std::uint32_t value;
};

inline constexpr std::size_t entityCount = 2125;

// The named references of the HTML standard, legacy names kept only without
// ';' (except "quot;" and "QUOT;"), sorted by unsigned bytes. Generated.
extern const std::array<EntityName, entityCount> entityNames;

// Bisection over entityNames[low..high] (clamped to the table) that stops at
// the first probed row whose name is a prefix of the window, compared byte for
// byte; nullptr when the probe path finds none.
const EntityName* findNamedReference(std::string_view window, int low, int high);

// Replaces named and numeric references; whatever is not recognised is
// copied unchanged, and an "&#" that no ';' follows keeps its '&' and is
// read on as text. Never fails; linear in the text's length.
std::u16string decodeCharacterReferences(std::u16string_view text);

// Appends one code point as one UTF-16 unit (below 0x10000, surrogates
// included) or a surrogate pair; values above 0x10FFFF wrap, nothing is
// rejected.
void appendCodePoint(std::u16string& out, std::uint32_t codePoint);

}  // namespace pictorel
