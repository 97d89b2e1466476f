// 'name', the naming table, format 0: version, count, storageOffset
// (uint16), then count NameRecords of platformID, encodingID, languageID,
// nameID, length, stringOffset (uint16, the offset from storageOffset),
// sorted by platform, encoding, language and name ID; then the strings.
// The names are Windows' (platform 3, encoding 1: UTF-16BE, language 0x0409
// English), which every system reads.
#include <string_view>
#include <utility>

#include "font/EmojiFont.h"
#include "font/FontTables.h"
#include "text/Encoding.h"

namespace pictorel::font {

namespace {

constexpr unsigned windowsPlatform = 3;
constexpr unsigned unicodeBmp = 1;
constexpr unsigned englishUs = 0x0409;
constexpr unsigned familyNameId = 1;
constexpr unsigned recordSize = 12;

}  // namespace

std::vector<std::uint8_t> nameTable(const FontPlan& plan)
{
    const std::string version = "Version " + plan.version;
    const std::pair<unsigned, std::string> names[] = {
        {familyNameId, plan.familyName},
        {2, "Regular"},
        {3, plan.familyName + " " + plan.version},
        {4, plan.familyName},
        {5, version},
        {6, plan.postScriptName},
        {10, plan.familyName + ": emoji pictures from Unicode's chart, made by Pictorel"},
    };
    TableBytes strings;
    TableBytes table;
    table.u16(0);
    table.u16(std::size(names));
    table.u16(6 + recordSize * std::size(names));
    for (const auto& [id, text] : names) {
        const std::size_t start = strings.size();
        for (const char16_t unit : utf8ToUtf16(text)) {
            strings.u16(unit);
        }
        table.u16(windowsPlatform);
        table.u16(unicodeBmp);
        table.u16(englishUs);
        table.u16(id);
        table.u16(unsigned(strings.size() - start));
        table.u16(unsigned(start));
    }
    table.append(strings.bytes());
    return std::move(table.bytes());
}

}  // namespace pictorel::font

namespace pictorel {

namespace {

unsigned readU16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return at + 2 <= bytes.size() ? unsigned(bytes[at]) << 8 | bytes[at + 1] : 0;
}

std::size_t readU32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::size_t(readU16(bytes, at)) << 16 | readU16(bytes, at + 2);
}

}  // namespace

std::string readFontFamilyName(const std::vector<std::uint8_t>& font)
{
    // The table directory: sfntVersion, numTables, three search fields, then
    // records of tag, checksum, offset and length.
    const unsigned tables = readU16(font, 4);
    std::size_t name = 0;
    std::size_t nameLength = 0;
    for (unsigned k = 0; k < tables; ++k) {
        const std::size_t record = 12 + std::size_t(k) * 16;
        if (record + 16 <= font.size() &&
            std::string_view(reinterpret_cast<const char*>(&font[record]), 4) == "name") {
            name = readU32(font, record + 8);
            nameLength = readU32(font, record + 12);
        }
    }
    if (name == 0 || name > font.size() || nameLength > font.size() - name) {
        return {};
    }
    const std::size_t end = name + nameLength;
    const std::size_t storage = name + readU16(font, name + 4);
    std::u16string found;
    bool english = false;
    for (unsigned k = 0, count = readU16(font, name + 2); k < count; ++k) {
        const std::size_t record = name + 6 + std::size_t(k) * font::recordSize;
        if (record + font::recordSize > end || readU16(font, record) != font::windowsPlatform ||
            readU16(font, record + 6) != font::familyNameId || (english && !found.empty())) {
            continue;
        }
        const std::size_t start = storage + readU16(font, record + 10);
        const std::size_t length = readU16(font, record + 8);
        if (start + length > end) {
            continue;
        }
        found.clear();
        for (std::size_t at = start; at + 1 < start + length; at += 2) {
            found.push_back(char16_t(readU16(font, at)));
        }
        english = readU16(font, record + 4) == font::englishUs;
    }
    return utf16ToUtf8(found);
}

}  // namespace pictorel
