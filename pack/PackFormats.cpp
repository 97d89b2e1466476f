/*
 * Maps each pack format to its command-line name and index file name, parses a comma-separated
 * list of formats, fills in missing pack metadata, and hands each format to its own renderer. The
 * knownFormats table links each PackFormat to its two names, and the parser and the name lookups
 * all go through it. renderIndexFiles is the entry point for writing. The font returns its own
 * files, Pidgin returns its theme plus an optional icon file, and each other format returns a
 * single file made by renderIndexFile after withDefaults. Emoticons is not rendered here: asking
 * for it throws.
 */
#include "pack/PackFormats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <utility>

#include "pack/Messages.h"
#include "pack/detail/PreviewPage.h"
#include "pack/formats/AdiumPlist.h"
#include "pack/formats/ColourFont.h"
#include "pack/formats/EmojiJson.h"
#include "pack/formats/MattermostImport.h"
#include "pack/formats/PidginTheme.h"
#include "pack/formats/PsiIcondef.h"
#include "text/Utf8.h"

namespace pictorel {

namespace {

// One row of the format table; fileName is empty for the font, whose files come from
// renderColourFont instead.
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
    // Reached only for a PackFormat value that has no row, such as one cast from an out-of-range
    // integer.
    throw std::invalid_argument("unknown pack format");
}

constexpr char32_t variationSelector16 = 0xFE0F;

}  // namespace

UnknownFormatError::UnknownFormatError(std::string name)
    : std::invalid_argument(unknownFormatText(name)), m_name(std::move(name))
{
}

// Splits at every comma, trims spaces and tabs from both ends, and matches names exactly, case
// included: "pidgin, json" gives Pidgin and Json. An empty list, an empty piece or a trailing
// comma yields the name "", which matches no row and throws.
PackFormatSet parsePackFormats(std::string_view list)
{
    PackFormatSet formats;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // With no comma left, npos takes the rest of the list as the last name.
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

// True when any chosen format is neither emoticons.txt nor the font; an empty set gives false.
bool declaresPng(const PackFormatSet& formats)
{
    return std::any_of(formats.begin(), formats.end(), [](PackFormat format) {
        return format != PackFormat::Emoticons && format != PackFormat::Font;
    });
}

// Title "Apple", size 72, UCS-2, chart "15.0" and aliases give "Apple 72 px, UCS-2, Emoji 15.0,
// shortcodes". An empty title becomes "Emoji", and a size of 0 is left out.
std::string packDisplayName(const PackMeta& meta)
{
    std::string name = meta.columnTitle.empty() ? "Emoji" : meta.columnTitle;
    if (meta.pictureSize != 0) {
        name += ' ' + std::to_string(meta.pictureSize) + " px";
    }
    name += meta.ucs4 ? ", UCS-4" : ", UCS-2";
    if (!meta.chartVersion.empty()) {
        name += ", Emoji " + meta.chartVersion;
    }
    if (meta.aliases) {
        name += ", shortcodes";
    }
    if (meta.withoutSkinTones) {
        name += ", no skin tones";
    }
    return name;
}

// The name is settled first because the default description is built from it. A given name is
// kept, and only oneOfSeveral appends the display name in parentheses. The version falls back to
// the creation date when there is no chart version.
PackMeta withDefaults(PackMeta meta)
{
    if (meta.name.empty()) {
        meta.name = packDisplayName(meta);
    } else if (meta.oneOfSeveral) {
        meta.name += " (" + packDisplayName(meta) + ')';
    }
    if (meta.description.empty()) {
        meta.description = packDescriptionText(meta.name);
    }
    if (meta.author.empty()) {
        meta.author = "Pictorel";
    }
    if (meta.version.empty()) {
        meta.version = meta.chartVersion.empty() ? meta.created : meta.chartVersion;
    }
    return meta;
}

std::string todayIsoDate()
{
    std::time_t now = std::time(nullptr);
    // SOURCE_DATE_EPOCH replaces the clock only when it is an entire non-negative decimal number.
    // Text like "12x", "-5" or an empty string leaves the current time in use, so repeated builds
    // can share one date.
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

// Lists the shortcode in colons, then the text with every U+FE0F removed. For example, shortcode
// "heart" and text "❤" followed by FE0F give ":heart:" and "❤". The stripped form is added only if
// a selector was dropped and something remains.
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

// Pidgin, Psi and Adium take precedence over Mattermost when both are chosen; 0 means no chosen
// format needs a fixed picture size.
int chatPictureSize(const PackFormatSet& formats)
{
    if (formats.contains(PackFormat::Pidgin) || formats.contains(PackFormat::Psi) ||
        formats.contains(PackFormat::Adium)) {
        return chatLinePictureSize;
    }
    return formats.contains(PackFormat::Mattermost) ? mattermostPictureSize : 0;
}

// For Pidgin alone, the entry carries a picture only when pidginIconSource picks it; firstOfPack
// is passed through for that choice.
bool carriesPicture(const PackFormatSet& formats, const PackEntry& entry, bool firstOfPack)
{
    return formats.contains(PackFormat::Mattermost) || formats.contains(PackFormat::Font) ||
           (formats.contains(PackFormat::Pidgin) && pidginIconSource(entry, firstOfPack));
}

std::string renderIndexFile(PackFormat format, const std::vector<PackEntry>& entries,
                            const PackMeta& givenMeta, bool withAliases,
                            const PackPictures& pictures)
{
    // Defaults are applied once here so that every renderer receives the same filled-in name,
    // description and version.
    const PackMeta meta = withDefaults(givenMeta);
    switch (format) {
        case PackFormat::Pidgin:
            return renderPidginTheme(entries, meta, withAliases);
        case PackFormat::Psi:
            return renderPsiIcondef(entries, meta, withAliases);
        case PackFormat::Adium:
            return renderAdiumPlist(entries, meta, withAliases);
        case PackFormat::Mattermost:
            return renderMattermostZip(entries, meta, pictures);
        case PackFormat::Json:
            return renderEmojiJson(entries, meta, withAliases);
        case PackFormat::Html:
            return previewPageHtml(entries, meta.name);
        case PackFormat::Emoticons:
        case PackFormat::Font:
            break;
    }
    // Reached for Emoticons and Font, the two formats that have no case returning from the switch.
    throw std::invalid_argument("emoticons.txt and the font are written otherwise.");
}

std::vector<IndexFile> renderIndexFiles(PackFormat format, const std::vector<PackEntry>& entries,
                                        const PackMeta& meta, bool withAliases,
                                        const PackPictures& pictures)
{
    if (format == PackFormat::Font) {
        // The entries the font leaves out are collected by renderColourFont but not returned from
        // here.
        std::vector<const PackEntry*> leftOut;
        return renderColourFont(entries, meta, pictures, leftOut);
    }
    if (format != PackFormat::Pidgin) {
        return {{std::string(indexFileName(format)),
                 renderIndexFile(format, entries, meta, withAliases, pictures)}};
    }
    // An empty icon means no entry supplied one; the theme then gets an empty icon name and no
    // second file is added.
    std::string icon = pidginIconPicture(entries, pictures);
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
