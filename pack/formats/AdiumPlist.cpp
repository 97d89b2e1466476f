/*
 * Builds Adium's emoticon plist as one string: a fixed header, then one key and dict per picture
 * that bindTexts() keeps, keyed by its file name, with its texts as Equivalents and a Name, then
 * the closing tags.
 */
#include "pack/formats/AdiumPlist.h"

#include "pack/formats/IndexText.h"

namespace pictorel {

std::string renderAdiumPlist(const std::vector<PackEntry>& entries, const PackMeta& /*meta*/,
                             bool withAliases)
{
    std::string plist(xmlDeclaration);
    plist +=
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "\t<key>AdiumSetVersion</key>\n\t<integer>1</integer>\n"
        "\t<key>Emoticons</key>\n\t<dict>\n";
    // Both tests bindTexts() applies are xmlUsable, so every file name and text escaped below has
    // passed it.
    for (const BoundPicture& picture : bindTexts(entries, withAliases, xmlUsable, xmlUsable)) {
        plist += "\t\t<key>";
        appendXmlEscaped(plist, picture.entry->fileName);
        plist += "</key>\n\t\t<dict>\n\t\t\t<key>Equivalents</key>\n\t\t\t<array>\n";
        for (const std::string& text : picture.texts) {
            plist += "\t\t\t\t<string>";
            appendXmlEscaped(plist, text);
            plist += "</string>\n";
        }
        plist += "\t\t\t</array>\n";
        // Without a short name, the first bound text stands in as the Name.
        const std::string& name =
            picture.entry->shortName.empty() ? picture.texts.front() : picture.entry->shortName;
        appendXmlElement(plist, "\t\t\t", "key", "Name");
        appendXmlElement(plist, "\t\t\t", "string", name);
        plist += "\t\t</dict>\n";
    }
    plist += "\t</dict>\n</dict>\n</plist>\n";
    return plist;
}

}  // namespace pictorel
