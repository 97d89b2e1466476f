#include "pack/PackFormats.h"

#include <cctype>
#include <cstdio>
#include <functional>
#include <utility>

#include "pack/PreviewPage.h"
#include "pack/Shortcodes.h"
#include "pack/Utf8Reader.h"
#include "text/Encoding.h"

namespace pictorel {

namespace {

struct FormatInfo {
    PackFormat format;
    std::string_view name;
    std::string_view fileName;
};

constexpr FormatInfo Formats[] = {
    {PackFormat::Emoticons, "emoticons", "emoticons.txt"},
    {PackFormat::Pidgin, "pidgin", "theme"},
    {PackFormat::Psi, "psi", "icondef.xml"},
    {PackFormat::Adium, "adium", "Emoticons.plist"},
    {PackFormat::Mattermost, "mattermost", "mattermost.jsonl"},
    {PackFormat::Json, "json", "emoji.json"},
    {PackFormat::Html, "html", PreviewFileName},
};

const FormatInfo& infoOf(PackFormat format)
{
    for (const FormatInfo& info : Formats) {
        if (info.format == format) {
            return info;
        }
    }
    throw std::invalid_argument("unknown pack format");
}

constexpr char32_t ReplacementCharacter = 0xFFFD;
constexpr char32_t VariationSelector16 = 0xFE0F;
// Mattermost refuses longer emoji names.
constexpr std::size_t MattermostNameLimit = 64;

bool isControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// The Char production of XML 1.0.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool allCodePoints(std::string_view text, const std::function<bool(char32_t)>& keep)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = nextCodePoint(text, pos);
        if (c == InvalidUtf8 || !keep(c)) {
            return false;
        }
    }
    return true;
}

// A text as the free-text fields carry it: bytes that are not UTF-8 become
// U+FFFD, and each character `keep` refuses becomes `substitute` (or goes,
// when that is 0).
std::string cleanText(std::string_view text, const std::function<bool(char32_t)>& keep,
                      char32_t substitute)
{
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = nextCodePoint(text, pos);
        if (c == InvalidUtf8) {
            c = ReplacementCharacter;
        }
        if (!keep(c)) {
            if (substitute == 0) {
                continue;
            }
            c = substitute;
        }
        appendCodePointUtf8(out, c);
    }
    return out;
}

// The entries in pack order, each file name once.
std::vector<const PackEntry*> distinctFiles(const std::vector<PackEntry>& entries)
{
    std::set<std::string_view> seen;
    std::vector<const PackEntry*> pictures;
    for (const PackEntry& entry : entries) {
        if (seen.insert(entry.fileName).second) {
            pictures.push_back(&entry);
        }
    }
    return pictures;
}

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
                                    const TextTest& usableText, const TextTest& usableFile)
{
    std::vector<BoundPicture> pictures;
    for (const PackEntry* entry : distinctFiles(entries)) {
        if (!entry->fileName.empty() && usableFile(entry->fileName)) {
            pictures.push_back({entry, {}});
        }
    }
    std::set<std::string, std::less<>> taken;
    const auto bind = [&](BoundPicture& picture, const std::string& text) {
        if (!text.empty() && usableText(text) && taken.insert(text).second) {
            picture.texts.push_back(text);
        }
    };
    for (BoundPicture& picture : pictures) {
        bind(picture, picture.entry->text);
    }
    if (withAliases) {
        for (BoundPicture& picture : pictures) {
            for (const std::string& alias : aliasesFor(*picture.entry)) {
                bind(picture, alias);
            }
        }
    }
    std::erase_if(pictures, [](const BoundPicture& picture) { return picture.texts.empty(); });
    return pictures;
}

// Pidgin ------------------------------------------------------------------

bool pidginUsable(std::string_view text)
{
    return allCodePoints(text, [](char32_t c) { return !isControl(c) && c != ' ' && c != '\\'; });
}

bool pidginUsableFile(std::string_view fileName)
{
    return pidginUsable(fileName) && fileName.front() != '#' && fileName.front() != '!' &&
           fileName.front() != '[';
}

// One line of the header: no line break may end it early.
std::string pidginValue(std::string_view text)
{
    return cleanText(
        text, [](char32_t c) { return !isControl(c); }, ' ');
}

// XML -----------------------------------------------------------------------

bool xmlUsable(std::string_view text) { return allCodePoints(text, isXmlChar); }

// Escapes every markup character, and TAB, LF and CR too, so that neither
// line-end nor attribute normalisation changes them when read back. The
// text must be UTF-8 made of XML characters only.
void appendXmlEscaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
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

constexpr std::string_view XmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// JSON ----------------------------------------------------------------------

// A JSON string; bytes that are not UTF-8 become U+FFFD.
void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = nextCodePoint(text, pos);
        if (c == InvalidUtf8) {
            c = ReplacementCharacter;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        } else {
            appendCodePointUtf8(out, c);
        }
    }
    out += '"';
}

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

// Mattermost ------------------------------------------------------------------

// The first `limit` characters of the name, without '_' or '-' at its end.
std::string cutName(std::string name, std::size_t limit)
{
    if (name.size() > limit) {
        name.resize(limit);
    }
    while (!name.empty() && (name.back() == '_' || name.back() == '-')) {
        name.pop_back();
    }
    return name;
}

std::string_view fileStem(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    return dot == 0 || dot == fileName.npos ? fileName : fileName.substr(0, dot);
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
        for (const FormatInfo& info : Formats) {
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
        if (nextCodePoint(entry.text, pos) == VariationSelector16) {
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

std::string renderPidginTheme(const std::vector<PackEntry>& entries, const PackMeta& meta,
                              bool withAliases)
{
    const std::vector<BoundPicture> pictures =
        bindTexts(entries, withAliases, pidginUsable, pidginUsableFile);
    std::string author = pidginValue(meta.author);
    for (char& c : author) {
        if (c == '<') {
            c = '(';
        } else if (c == '>') {
            c = ')';
        }
    }
    std::string theme = "Name=" + pidginValue(meta.name) + '\n';
    theme += "Description=" + pidginValue(meta.description) + '\n';
    if (!pictures.empty()) {
        theme += "Icon=" + pictures.front().entry->fileName + '\n';
    }
    theme += "Author=" + author + '\n';
    theme += "\n[default]\n";
    for (const BoundPicture& picture : pictures) {
        theme += picture.entry->fileName;
        for (const std::string& text : picture.texts) {
            theme += '\t';
            theme += text;
        }
        theme += '\n';
    }
    return theme;
}

std::string renderPsiIcondef(const std::vector<PackEntry>& entries, const PackMeta& meta,
                             bool withAliases)
{
    std::string xml(XmlDeclaration);
    xml += "<icondef>\n  <meta>\n";
    appendXmlElement(xml, "    ", "name", meta.name);
    appendXmlElement(xml, "    ", "version", meta.version);
    appendXmlElement(xml, "    ", "description", meta.description);
    appendXmlElement(xml, "    ", "author", meta.author);
    appendXmlElement(xml, "    ", "creation", meta.created);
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
    std::string plist(XmlDeclaration);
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
    // "/srv/…" or, from Windows, "C:/…" (the path's separators are always '/').
    const std::string_view folderPath = meta.folder;
    const bool driveLetter = folderPath.size() >= 3 && folderPath[1] == ':' &&
                             folderPath[2] == '/' &&
                             std::isalpha(static_cast<unsigned char>(folderPath[0]));
    if (!folderPath.starts_with('/') && !driveLetter) {
        throw std::invalid_argument("The Mattermost import needs the absolute folder path.");
    }
    if (!isValidUtf8(meta.folder)) {
        throw std::invalid_argument("The Mattermost import needs a folder path in UTF-8.");
    }
    std::string prefix = shortcodeFromName(meta.columnTitle);
    if (prefix.empty()) {
        prefix = "emoji";
    }
    std::string folder = meta.folder;
    if (folder.back() != '/') {
        folder += '/';
    }
    std::string lines = "{\"type\":\"version\",\"version\":1}\n";
    std::set<std::string, std::less<>> names;
    for (const PackEntry* entry : distinctFiles(entries)) {
        if (entry->fileName.empty() || !isValidUtf8(entry->fileName)) {
            continue;
        }
        std::string code =
            shortcodeFromName(entry->shortcode.empty() ? fileStem(entry->fileName)
                                                       : std::string_view(entry->shortcode));
        const std::string base = code.empty() ? prefix : prefix + '_' + code;
        std::string name = cutName(base, MattermostNameLimit);
        for (unsigned serial = 2; names.contains(name); ++serial) {
            const std::string suffix = '_' + std::to_string(serial);
            name = cutName(base, MattermostNameLimit - suffix.size()) + suffix;
        }
        names.insert(name);
        lines += "{\"type\":\"emoji\",\"emoji\":{\"name\":";
        appendJsonString(lines, name);
        lines += ",\"image\":";
        appendJsonString(lines, folder + entry->fileName);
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
                            const PackMeta& meta, bool withAliases)
{
    switch (format) {
        case PackFormat::Pidgin:
            return renderPidginTheme(entries, meta, withAliases);
        case PackFormat::Psi:
            return renderPsiIcondef(entries, meta, withAliases);
        case PackFormat::Adium:
            return renderAdiumPlist(entries, meta, withAliases);
        case PackFormat::Mattermost:
            return renderMattermostImport(entries, meta);
        case PackFormat::Json:
            return renderEmojiJson(entries, meta, withAliases);
        case PackFormat::Html:
            return previewPageHtml(entries, meta.name);
        case PackFormat::Emoticons:
            break;
    }
    throw std::invalid_argument("emoticons.txt is written by the export itself.");
}

}  // namespace pictorel
