#include "pack/PackFormats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <utility>

#include "pack/IndexText.h"
#include "pack/PreviewPage.h"
#include "pack/Shortcodes.h"
#include "text/Encoding.h"
#include "text/JsonString.h"
#include "text/Unicode.h"
#include "text/Utf8.h"

namespace pictorel {

namespace {

struct FormatInfo {
    PackFormat format;
    std::string_view name;
    std::string_view fileName;
};

constexpr FormatInfo knownFormats[] = {
    {PackFormat::Emoticons, "emoticons", "emoticons.txt"},
    {PackFormat::Pidgin, "pidgin", "theme"},
    {PackFormat::Psi, "psi", "icondef.xml"},
    {PackFormat::Adium, "adium", "Emoticons.plist"},
    {PackFormat::Mattermost, "mattermost", "mattermost.zip"},
    {PackFormat::Json, "json", "emoji.json"},
    {PackFormat::Html, "html", previewFileName},
    {PackFormat::Font, "font", ""},
};

const FormatInfo& infoOf(PackFormat format)
{
    for (const FormatInfo& info : knownFormats) {
        if (info.format == format) {
            return info;
        }
    }
    throw std::invalid_argument("unknown pack format");
}

constexpr char32_t variationSelector16 = 0xFE0F;

// XML -----------------------------------------------------------------------

bool xmlUsable(std::string_view text) { return allCodePoints(text, isXmlChar); }

// Escapes every markup character, and TAB, LF and CR too, so that neither
// line-end nor attribute normalisation changes them when read back. The
// text must be UTF-8 made of XML characters only.
void appendXmlEscaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        // XML's attribute normalisation would turn a TAB into a space.
        const char* reference = c == '\t' ? "&#9;" : markupReference(static_cast<unsigned char>(c));
        if (reference != nullptr) {
            out += reference;
        } else {
            out += c;
        }
    }
}

// Free text in XML: characters XML 1.0 forbids are dropped.
void appendXmlFree(std::string& out, std::string_view text)
{
    appendXmlEscaped(out, cleanText(text, isXmlChar, 0));
}

void appendXmlElement(std::string& out, std::string_view indent, std::string_view tag,
                      std::string_view freeText)
{
    out += indent;
    out += '<';
    out += tag;
    out += '>';
    appendXmlFree(out, freeText);
    out += "</";
    out += tag;
    out += ">\n";
}

constexpr std::string_view xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// JSON ----------------------------------------------------------------------

void appendJsonStringOrNull(std::string& out, std::string_view text)
{
    if (text.empty()) {
        out += "null";
    } else {
        appendJsonString(out, text);
    }
}

std::string hexCodePoint(char32_t c)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
    return hex;
}

}  // namespace

UnknownFormatError::UnknownFormatError(std::string name)
    : std::invalid_argument("Unbekanntes Format \u201E" + name +
                            "\u201C. M\u00F6glich sind: emoticons, pidgin, psi, adium, "
                            "mattermost, json, html."),
      m_name(std::move(name))
{
}

PackFormatSet parsePackFormats(std::string_view list)
{
    PackFormatSet formats;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        std::string_view name = list.substr(start, comma == list.npos ? list.npos : comma - start);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) {
            name.remove_prefix(1);
        }
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
            name.remove_suffix(1);
        }
        bool known = false;
        for (const FormatInfo& info : knownFormats) {
            if (info.name == name) {
                formats.insert(info.format);
                known = true;
            }
        }
        if (!known) {
            throw UnknownFormatError(std::string(name));
        }
        if (comma == list.npos) {
            return formats;
        }
        start = comma + 1;
    }
}

std::string_view formatName(PackFormat format) { return infoOf(format).name; }

std::string_view indexFileName(PackFormat format) { return infoOf(format).fileName; }

bool declaresPng(const PackFormatSet& formats)
{
    return std::any_of(formats.begin(), formats.end(), [](PackFormat format) {
        return format != PackFormat::Emoticons && format != PackFormat::Font;
    });
}

std::string packDisplayName(const PackMeta& meta)
{
    std::string name = meta.columnTitle.empty() ? "Emoji" : meta.columnTitle;
    if (meta.pictureSize != 0) {
        name += ' ' + std::to_string(meta.pictureSize) + " px";
    }
    if (meta.withoutSkinTones) {
        name += ", no skin tones";
    }
    return name;
}

PackMeta withDefaults(PackMeta meta)
{
    if (meta.name.empty()) {
        meta.name = packDisplayName(meta);
    }
    if (meta.description.empty()) {
        meta.description = meta.name + ": emoji pictures from Unicode's chart, made by Pictorel";
    }
    if (meta.author.empty()) {
        meta.author = "Pictorel";
    }
    return meta;
}

std::string todayIsoDate()
{
    std::time_t now = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        char* end = nullptr;
        const long long seconds = std::strtoll(epoch, &end, 10);
        if (*epoch != '\0' && *end == '\0' && seconds >= 0) {
            now = static_cast<std::time_t>(seconds);
        }
    }
    // The calendar day in UTC, without the C library's shared or per-system calls.
    const std::chrono::year_month_day day(
        std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds(std::chrono::seconds(now))));
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return date;
}

std::vector<std::string> aliasesFor(const PackEntry& entry)
{
    std::vector<std::string> aliases;
    if (!entry.shortcode.empty()) {
        aliases.push_back(':' + entry.shortcode + ':');
    }
    std::string plain;
    bool dropped = false;
    for (std::size_t pos = 0; pos < entry.text.size();) {
        const std::size_t start = pos;
        if (nextCodePoint(entry.text, pos) == variationSelector16) {
            dropped = true;
        } else {
            plain.append(entry.text, start, pos - start);
        }
    }
    if (dropped && !plain.empty()) {
        aliases.push_back(std::move(plain));
    }
    return aliases;
}

namespace {

// The alias lines of one picture; `taken` holds every picture's own text
// and the aliases bound so far.
void appendEmoticonsAliasLines(std::string& lines, const PackEntry& entry,
                               std::set<std::string, std::less<>>& taken)
{
    for (const std::string& alias : aliasesFor(entry)) {
        if (alias.find_first_of("\"\r\n") != alias.npos || !taken.insert(alias).second) {
            continue;
        }
        lines += entry.fileName;
        lines += " = \"";
        lines += alias;
        lines += "\"\r\n";
    }
}

std::set<std::string, std::less<>> ownTexts(const std::vector<PackEntry>& entries)
{
    std::set<std::string, std::less<>> taken;
    for (const PackEntry& entry : entries) {
        taken.insert(entry.text);
    }
    return taken;
}

}  // namespace

std::string renderEmoticonsAliasLines(const std::vector<PackEntry>& entries)
{
    std::set<std::string, std::less<>> taken = ownTexts(entries);
    std::string lines;
    for (const PackEntry* entry : distinctFiles(entries)) {
        appendEmoticonsAliasLines(lines, *entry, taken);
    }
    return lines;
}

std::string renderEmoticonsFile(const std::vector<PackEntry>& entries, bool withAliases)
{
    std::string file = "\xEF\xBB\xBF";
    std::set<std::string, std::less<>> taken;
    std::set<std::string_view> aliased;
    if (withAliases) {
        taken = ownTexts(entries);
    }
    for (const PackEntry& entry : entries) {
        file += entry.fileName;
        file += " = \"";
        file += entry.text;
        file += "\"\r\n";
        if (withAliases && aliased.insert(entry.fileName).second) {
            appendEmoticonsAliasLines(file, entry, taken);
        }
    }
    return file;
}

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
        const std::string& name =
            picture.entry->shortName.empty() ? picture.texts.front() : picture.entry->shortName;
        appendXmlElement(plist, "\t\t\t", "key", "Name");
        appendXmlElement(plist, "\t\t\t", "string", name);
        plist += "\t\t</dict>\n";
    }
    plist += "\t</dict>\n</dict>\n</plist>\n";
    return plist;
}

std::string renderMattermostImport(const std::vector<PackEntry>& entries, const PackMeta& meta)
{
    std::string lines = "{\"type\":\"version\",\"version\":1}\n";
    for (const auto& [entry, name] : mattermostEmojiNames(entries, meta.columnTitle)) {
        lines += "{\"type\":\"emoji\",\"emoji\":{\"name\":";
        appendJsonString(lines, name);
        lines += ",\"image\":";
        appendJsonString(lines, entry->fileName);
        lines += "}}\n";
    }
    return lines;
}

std::string renderEmojiJson(const std::vector<PackEntry>& entries, const PackMeta& meta,
                            bool withAliases)
{
    std::string json = "[";
    bool first = true;
    for (const PackEntry* entry : distinctFiles(entries)) {
        if (entry->fileName.empty() || !isValidUtf8(entry->fileName) || !isValidUtf8(entry->text)) {
            continue;
        }
        json += first ? "\n  {" : ",\n  {";
        first = false;
        json += "\"file\":";
        appendJsonString(json, entry->fileName);
        json += ",\"text\":";
        appendJsonString(json, entry->text);
        json += ",\"codePoints\":[";
        for (std::size_t i = 0; i < entry->codePoints.size(); ++i) {
            json += i == 0 ? "\"" : ",\"";
            json += hexCodePoint(entry->codePoints[i]);
            json += '"';
        }
        json += "],\"shortName\":";
        appendJsonStringOrNull(json, entry->shortName);
        json += ",\"shortcode\":";
        appendJsonStringOrNull(json, entry->shortcode);
        json += ",\"aliases\":[";
        if (withAliases) {
            bool firstAlias = true;
            for (const std::string& alias : aliasesFor(*entry)) {
                if (!firstAlias) {
                    json += ',';
                }
                firstAlias = false;
                appendJsonString(json, alias);
            }
        }
        json += "],\"group\":";
        appendJsonString(json, entry->group);
        json += ",\"subgroup\":";
        appendJsonString(json, entry->subgroup);
        json += ",\"column\":";
        appendJsonString(json, meta.columnTitle);
        json += '}';
    }
    json += first ? "]\n" : "\n]\n";
    return json;
}

std::string renderIndexFile(PackFormat format, const std::vector<PackEntry>& entries,
                            const PackMeta& givenMeta, bool withAliases)
{
    const PackMeta meta = withDefaults(givenMeta);
    switch (format) {
        case PackFormat::Pidgin:
            return renderPidginTheme(entries, meta, withAliases);
        case PackFormat::Psi:
            return renderPsiIcondef(entries, meta, withAliases);
        case PackFormat::Adium:
            return renderAdiumPlist(entries, meta, withAliases);
        case PackFormat::Mattermost:
            return renderMattermostZip(entries, meta);
        case PackFormat::Json:
            return renderEmojiJson(entries, meta, withAliases);
        case PackFormat::Html:
            return previewPageHtml(entries, meta.name);
        case PackFormat::Emoticons:
        case PackFormat::Font:
            break;
    }
    throw std::invalid_argument("emoticons.txt and the font are written otherwise.");
}

std::vector<IndexFile> renderIndexFiles(PackFormat format, const std::vector<PackEntry>& entries,
                                        const PackMeta& meta, bool withAliases)
{
    if (format == PackFormat::Font) {
        return renderFont(entries, meta).files;
    }
    if (format != PackFormat::Pidgin) {
        return {{std::string(indexFileName(format)),
                 renderIndexFile(format, entries, meta, withAliases)}};
    }
    std::string icon = pidginIconPicture(entries, meta);
    const std::string iconName = icon.empty() ? std::string() : pidginIconName(entries);
    std::vector<IndexFile> files = {
        {std::string(indexFileName(format)),
         renderPidginTheme(entries, withDefaults(meta), withAliases, iconName)}};
    if (!icon.empty()) {
        files.push_back({iconName, std::move(icon)});
    }
    return files;
}

}  // namespace pictorel
