#include "pack/formats/PsiIcondef.h"

#include <utility>

#include "pack/formats/IndexText.h"

namespace pictorel {

std::string renderPsiIcondef(const std::vector<PackEntry>& entries, const PackMeta& meta,
                             bool withAliases)
{
    std::string xml(xmlDeclaration);
    xml += "<icondef>\n  <meta>\n";
    for (const auto& [tag, value] : {std::pair{"name", &meta.name},
                                     {"version", &meta.version},
                                     {"description", &meta.description},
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
