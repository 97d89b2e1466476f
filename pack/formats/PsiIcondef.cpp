#include "pack/formats/PsiIcondef.h"

#include <string_view>
#include <utility>

#include "pack/formats/IndexText.h"

namespace pictorel {

namespace {

// Psi's list of sets shows the name as plain text, its details window shows
// name and description as rich text when they look like it (Qt's guess: a
// known tag at the first '<', or "&lt;"). A WORD JOINER after each '<' and
// '&' keeps either from looking like markup and shows as nothing, so both
// views show the text as written.
std::string plainInRichTextGuess(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '<' || c == '&') {
            out += "\u2060";
        }
    }
    return out;
}

}  // namespace

std::string renderPsiIcondef(const std::vector<PackEntry>& entries, const PackMeta& meta,
                             bool withAliases)
{
    std::string xml(xmlDeclaration);
    xml += "<icondef>\n  <meta>\n";
    const std::string name = plainInRichTextGuess(meta.name);
    const std::string description = plainInRichTextGuess(meta.description);
    for (const auto& [tag, value] : {std::pair{"name", &name},
                                     {"version", &meta.version},
                                     {"description", &description},
                                     {"author", &meta.author},
                                     {"creation", &meta.created}}) {
        // Psi shows an empty field as a blank line of its details.
        if (!cleanText(*value, isXmlChar, 0).empty()) {
            appendXmlElement(xml, "    ", tag, *value);
        }
    }
    xml += "  </meta>\n";
    for (const BoundPicture& picture : bindTexts(entries, withAliases, xmlUsable, xmlUsable)) {
        xml += "  <icon>\n";
        for (const std::string& text : picture.texts) {
            xml += "    <text>";
            appendXmlEscaped(xml, text);
            xml += "</text>\n";
        }
        xml += "    <object mime=\"image/png\">";
        appendXmlEscaped(xml, picture.entry->fileName);
        xml += "</object>\n  </icon>\n";
    }
    xml += "</icondef>\n";
    return xml;
}

}  // namespace pictorel
