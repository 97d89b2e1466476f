// A small pack and readers for the index files, shared by the pack's tests.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <nlohmann/json.hpp>

#include "pack/PackEntry.h"
#include "pack/PackFormats.h"

namespace pictorel::testing {

// Each picture's texts in the order the index file lists them.
using TextsByFile = std::map<std::string, std::vector<std::string>>;

// Builds the aggregate in field order: file name, text, code points, short name, shortcode, group,
// subgroup. Group and subgroup are empty unless given.
inline PackEntry entry(std::string fileName, std::string text, std::vector<char32_t> codePoints,
                       std::string shortName, std::string shortcode, std::string group = "",
                       std::string subgroup = "")
{
    return {std::move(fileName),  std::move(text),  std::move(codePoints), std::move(shortName),
            std::move(shortcode), std::move(group), std::move(subgroup)};
}

// Plain emoji, one with U+FE0F, a flag, a folded name and a row without a name.
inline std::vector<PackEntry> samplePack()
{
    // The last row has neither a short name nor a shortcode, so it gets no aliases. The keycap is
    // the only row whose text holds U+FE0F.
    return {
        entry("1f600.png", "\U0001F600", {0x1F600}, "grinning face", "grinning_face",
              "Smileys & Emotion", "face-smiling"),
        entry("0023_fe0f_20e3.png", "#\uFE0F\u20E3", {0x23, 0xFE0F, 0x20E3}, "keycap: #", "keycap",
              "Symbols", "keycap"),
        entry("1f1e9_1f1ea.png", "\U0001F1E9\U0001F1EA", {0x1F1E9, 0x1F1EA}, "flag: Germany",
              "flag_germany", "Flags", "country-flag"),
        entry("1fa85.png", "\U0001FA85", {0x1FA85}, "pi\u00F1ata", "pinata", "Activities", "event"),
        entry("1f44b_1f3fb.png", "\U0001F44B\U0001F3FB", {0x1F44B, 0x1F3FB}, "", "",
              "People & Body", "hand-fingers-open"),
    };
}

// The texts a reader should find for samplePack, in index order. With aliases each file first has
// its text, then ":shortcode:", then (for the keycap) its text without U+FE0F. 1f44b_1f3fb.png has
// only its text either way.
inline TextsByFile sampleTexts(bool withAliases)
{
    if (!withAliases) {
        return {{"1f600.png", {"\U0001F600"}},
                {"0023_fe0f_20e3.png", {"#\uFE0F\u20E3"}},
                {"1f1e9_1f1ea.png", {"\U0001F1E9\U0001F1EA"}},
                {"1fa85.png", {"\U0001FA85"}},
                {"1f44b_1f3fb.png", {"\U0001F44B\U0001F3FB"}}};
    }
    return {{"1f600.png", {"\U0001F600", ":grinning_face:"}},
            {"0023_fe0f_20e3.png", {"#\uFE0F\u20E3", ":keycap:", "#\u20E3"}},
            {"1f1e9_1f1ea.png", {"\U0001F1E9\U0001F1EA", ":flag_germany:"}},
            {"1fa85.png", {"\U0001FA85", ":pinata:"}},
            {"1f44b_1f3fb.png", {"\U0001F44B\U0001F3FB"}}};
}

inline PackMeta sampleMeta()
{
    // The description holds double quotes, so every format must escape them to keep its syntax.
    PackMeta meta;
    meta.columnTitle = "Goog";
    meta.name = "Noto Emoji";
    meta.description = "Pictures of the \"Goog\" column";
    meta.author = "Pictorel";
    meta.version = "1.0";
    meta.created = "2025-01-31";
    return meta;
}

// Texts that markup, line formats and string syntax all have to survive.
inline std::vector<PackEntry> hostilePack()
{
    // Markup characters, spaces and tabs, CR and LF, a control character, the noncharacter U+FFFE,
    // a backslash, invalid UTF-8, DEL with U+0085, and file names with markup or a control
    // character.
    return {
        entry("markup.png", "<&>\"'", {}, "a <b> & \"c\"", "a_b_c"),
        entry("white space.png", "a b", {}, "", ""),
        entry("tab.png", "a\tb", {}, "", ""),
        entry("lines.png", "x\r\ny\rz\n", {}, "", ""),
        entry("control.png", "\x01", {}, "", ""),
        entry("nonchar.png", "\uFFFE", {}, "", ""),
        entry("backslash.png", "a\\b/", {}, "", ""),
        entry("bad-utf8.png", "\xFF\xC0\xAF", {}, "", ""),
        entry("delete.png", "\x7F\u0085", {}, "", ""),
        entry("a&b<c>'d\".png", "\U0001F600", {0x1F600}, "grinning face", "grinning_face"),
        entry("control\x02.png", "\U0001F642", {0x1F642}, "", ""),
    };
}

// libxml2 -------------------------------------------------------------------

struct XmlDocFree {
    // Lets XmlDoc free a parsed document with xmlFreeDoc when it goes out of scope.
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// Parses well-formed XML only: any error, even one libxml2 recovers from,
// throws with the parser's messages. No DTD is loaded and nothing fetched.
inline XmlDoc parseXml(std::string_view bytes)
{
    std::string errors;
    // The handler is global to libxml2, so it is cleared right after the parse. Otherwise later
    // libxml2 calls would write into a string that no longer exists.
    xmlSetStructuredErrorFunc(&errors, [](void* context, xmlErrorPtr error) {
        *static_cast<std::string*>(context) += error->message ? error->message : "?";
    });
    // XML_PARSE_NONET forbids network access, and "index.xml" is only the name used in the
    // messages.
    XmlDoc doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "index.xml", nullptr,
                             XML_PARSE_NONET));
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    // libxml2 may return a document after recovering from an error, so collected messages alone
    // are enough to reject it.
    if (!doc || !errors.empty()) {
        throw std::runtime_error("not well-formed XML: " + errors);
    }
    return doc;
}

inline std::vector<xmlNode*> childElements(const xmlNode* node)
{
    // Keeps element nodes in document order and skips text, comments and other node types.
    std::vector<xmlNode*> children;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            children.push_back(child);
        }
    }
    return children;
}

inline std::string tagOf(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

inline std::string textOf(const xmlNode* node)
{
    // Joins all the text below the node, nested elements included. A null result reads as an empty
    // string.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

inline std::string attributeOf(const xmlNode* node, const char* name)
{
    // A missing attribute reads as an empty string, the same as an empty one.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// A property list's value as JSON: dict, array, string and integer.
inline nlohmann::ordered_json plistValue(const xmlNode* node)
{
    // A dict's elements must alternate key and value; ordered_json keeps them in document order,
    // and a repeated key throws. For example, <dict><key>a</key><integer>3</integer></dict> gives
    // {"a":3}. std::stoll throws on a non-number, and any other tag such as true or real throws.
    const std::string tag = tagOf(node);
    if (tag == "dict") {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        const std::vector<xmlNode*> children = childElements(node);
        if (children.size() % 2 != 0) {
            throw std::runtime_error("a dict key without a value");
        }
        for (std::size_t i = 0; i < children.size(); i += 2) {
            if (tagOf(children[i]) != "key") {
                throw std::runtime_error("a dict entry without a key");
            }
            const std::string key = textOf(children[i]);
            if (object.contains(key)) {
                throw std::runtime_error("the key " + key + " twice");
            }
            object[key] = plistValue(children[i + 1]);
        }
        return object;
    }
    if (tag == "array") {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const xmlNode* child : childElements(node)) {
            array.push_back(plistValue(child));
        }
        return array;
    }
    if (tag == "string") {
        return textOf(node);
    }
    if (tag == "integer") {
        return std::stoll(textOf(node));
    }
    throw std::runtime_error("unexpected plist element " + tag);
}

}  // namespace pictorel::testing
