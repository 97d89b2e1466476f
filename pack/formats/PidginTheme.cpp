#include "pack/formats/PidginTheme.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "pack/formats/IndexText.h"
#include "picture/PictureConversion.h"
#include "text/Utf8.h"

namespace pictorel {

namespace {

// Pidgin reads a theme with fgets() into 256 bytes, so a line holds at most
// 255 bytes before its rest is read as a line of its own, and copies each
// word (ended by white space) into 64 bytes, so a word longer than 63 bytes
// goes on as a new word: ":…_medium_light_skin_tone:" would come back as
// ":…_medium_light_ski" and "n_tone:", the second a text that matches
// ordinary writing. Texts and file names that do not fit are left out.
bool pidginUsable(std::string_view text)
{
    return text.size() <= pidginWordLimit &&
           allCodePoints(text, [](char32_t c) { return !isControl(c) && c != ' ' && c != '\\'; });
}

// Lowercase: Pidgin compares the keys without regard to case.
constexpr std::string_view pidginHeaderKeys[] = {"name=", "description=", "icon=", "author="};

bool startsWithKey(std::string_view text, std::string_view key)
{
    return text.size() >= key.size() &&
           std::equal(key.begin(), key.end(), text.begin(), [](char a, char b) {
               return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
           });
}

// Pidgin takes any line that starts with a header key as that header, and
// lines starting with '#', '!' or '[' as comments, hidden smileys or sections.
bool pidginUsableFile(std::string_view fileName)
{
    if (!pidginUsable(fileName) || fileName.front() == '#' || fileName.front() == '!' ||
        fileName.front() == '[') {
        return false;
    }
    return std::none_of(std::begin(pidginHeaderKeys), std::end(pidginHeaderKeys),
                        [&](std::string_view key) { return startsWithKey(fileName, key); });
}

bool hasSkinTone(const PackEntry& entry)
{
    return std::any_of(entry.codePoints.begin(), entry.codePoints.end(),
                       [](char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; });
}

bool hasMarkup(std::string_view text) { return text.find_first_of("&<>") != text.npos; }

// One header line, "KEY=VALUE\n": control characters would end it early and
// '&', '<' and '>' are read as markup by Pidgin's theme list. Cut on a
// character boundary so that the line fits.
std::string pidginHeaderLine(std::string_view key, std::string_view value)
{
    std::string text = cleanText(
        value, [](char32_t c) { return !isControl(c); }, ' ');
    for (char& c : text) {
        c = c == '&' ? '+' : c == '<' ? '(' : c == '>' ? ')' : c;
    }
    std::string line(key);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        nextCodePoint(text, pos);
        if (line.size() + (pos - start) > pidginLineLimit) {
            break;
        }
        line.append(text, start, pos - start);
    }
    return line + '\n';
}

}  // namespace

std::string renderPidginTheme(const std::vector<PackEntry>& entries, const PackMeta& meta,
                              bool withAliases, std::string_view iconFile)
{
    const std::vector<BoundPicture> pictures =
        bindTexts(entries, withAliases, pidginUsable, pidginUsableFile);
    std::string icon(iconFile);
    for (std::size_t i = 0; icon.empty() && i < pictures.size(); ++i) {
        if (!hasMarkup(pictures[i].entry->fileName)) {
            icon = pictures[i].entry->fileName;
        }
    }
    std::string theme = pidginHeaderLine("Name=", meta.name);
    theme += pidginHeaderLine("Description=", meta.description);
    if (!icon.empty()) {
        theme += pidginHeaderLine("Icon=", icon);
    }
    theme += pidginHeaderLine("Author=", meta.author);
    theme += "\n[default]\n";
    std::size_t shown = 0;
    const std::size_t pickerLimit = pidginPickerLimit(meta.pictureSize);
    for (const BoundPicture& picture : pictures) {
        // Hidden from the picker, the line's texts still turn into its picture.
        const bool inPicker = !hasSkinTone(*picture.entry) && shown < pickerLimit;
        shown += inPicker;
        std::string line = inPicker ? "" : "! ";
        line += picture.entry->fileName;
        for (const std::string& text : picture.texts) {
            if (line.size() + 1 + text.size() <= pidginLineLimit) {
                line += '\t';
                line += text;
            }
        }
        theme += line;
        theme += '\n';
    }
    return theme;
}

std::size_t pidginPickerLimit(int pictureSize)
{
    const int size = pictureSize != 0 ? pictureSize : pidginChartPictureSize;
    const std::size_t perLine =
        pidginPickerSide / static_cast<std::size_t>(size + pidginButtonFrame);
    return std::max<std::size_t>(1, perLine * perLine);
}

std::string pidginIconName(const std::vector<PackEntry>& entries)
{
    std::string name = "icon.png";
    for (unsigned serial = 2; std::any_of(entries.begin(), entries.end(),
                                          [&](const PackEntry& e) { return e.fileName == name; });
         ++serial) {
        name = "icon_" + std::to_string(serial) + ".png";
    }
    return name;
}

bool pidginIconSource(const PackEntry& entry, bool firstOfPack)
{
    return firstOfPack || entry.codePoints == std::vector<char32_t>{0x1F600};
}

std::string pidginIconPicture(const std::vector<PackEntry>& entries, const PackPictures& pictures)
{
    const auto smile = std::find_if(entries.begin(), entries.end(),
                                    [](const PackEntry& e) { return pidginIconSource(e, false); });
    const PackEntry* source = smile != entries.end() ? &*smile
                              : entries.empty()      ? nullptr
                                                     : &entries.front();
    if (source == nullptr) {
        return {};
    }
    const auto picture = pictures.find(source->fileName);
    if (picture == pictures.end()) {
        return {};
    }
    try {
        const ConvertedPicture icon = convertPicture(
            std::span(picture->second.data(), picture->second.size()), {pidginIconSize, true});
        return icon.ok() ? std::string(icon.bytes.begin(), icon.bytes.end()) : std::string();
    } catch (const std::exception&) {
        // A theme without an icon is still a theme.
        return {};
    }
}

}  // namespace pictorel
