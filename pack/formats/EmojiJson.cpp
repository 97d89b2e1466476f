/*
 * Writes emoji.json as text: one object per entry that distinctFiles() yields, with the fields
 * appended in a fixed order, strings escaped by appendJsonString() and empty names written as
 * null.
 */
#include "pack/formats/EmojiJson.h"

#include <cstdio>

#include "pack/formats/IndexText.h"
#include "text/JsonString.h"
#include "text/Utf8.h"

namespace pictorel {

namespace {

// Empty text stands for a missing value, so it becomes the literal null rather than "".
void appendJsonStringOrNull(std::string& out, std::string_view text)
{
    if (text.empty()) {
        out += "null";
    } else {
        appendJsonString(out, text);
    }
}

// At least four upper-case hex digits: 0x1F600 gives "1F600" and 0x23 gives "0023"; sixteen bytes
// hold the eight digits of any 32-bit value.
std::string hexCodePoint(char32_t c)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
    return hex;
}

}  // namespace

std::string renderEmojiJson(const std::vector<PackEntry>& entries, const PackMeta& meta,
                            bool withAliases)
{
    std::string json = "[";
    bool first = true;
    for (const PackEntry* entry : distinctFiles(entries)) {
        // Entries without a file name, or whose file name or text is not UTF-8, produce no object.
        if (entry->fileName.empty() || !isValidUtf8(entry->fileName) || !isValidUtf8(entry->text)) {
            continue;
        }
        // Only the first object opens without a comma; first stays true when no object is written,
        // so the array then closes as "[]".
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
        // Without aliases the field is still written, as an empty array.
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

}  // namespace pictorel
