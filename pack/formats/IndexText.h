// What the index file renderers share: character classes, cleaning free
// text, XML text, and binding each text to one picture.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pack/PackEntry.h"
#include "text/Unicode.h"

namespace pictorel {

inline bool isControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// The Char production of XML 1.0.
inline bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// True when the text is UTF-8 and `keep` takes each of its characters.
bool allCodePoints(std::string_view text, const std::function<bool(char32_t)>& keep);

// A text as the free-text fields carry it: bytes that are not UTF-8 become
// U+FFFD, and each character `keep` refuses becomes `substitute` (or goes,
// when that is 0).
std::string cleanText(std::string_view text, const std::function<bool(char32_t)>& keep,
                      char32_t substitute);

// XML text, for Psi and Adium ------------------------------------------------

inline constexpr std::string_view xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// True when the text is UTF-8 made of XML characters only.
bool xmlUsable(std::string_view text);

// Escapes every markup character, and TAB, LF and CR too, so that neither
// line-end nor attribute normalisation changes them when read back. The
// text must be UTF-8 made of XML characters only.
void appendXmlEscaped(std::string& out, std::string_view text);

// `<tag>freeText</tag>` on a line of its own after `indent`; characters XML
// 1.0 forbids are dropped from the free text.
void appendXmlElement(std::string& out, std::string_view indent, std::string_view tag,
                      std::string_view freeText);

// The entries in pack order, each file name once.
std::vector<const PackEntry*> distinctFiles(const std::vector<PackEntry>& entries);

struct BoundPicture {
    const PackEntry* entry;
    std::vector<std::string> texts;
};

using TextTest = std::function<bool(std::string_view)>;

// The pictures whose file name passes `usableFile`, each with the texts that
// pass `usableText` and are still free: all own texts are bound before any
// alias, so an alias never takes another picture's own text. Pictures left
// without a text are dropped.
std::vector<BoundPicture> bindTexts(const std::vector<PackEntry>& entries, bool withAliases,
                                    const TextTest& usableText, const TextTest& usableFile);

}  // namespace pictorel
