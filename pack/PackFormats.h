// The chat programs' index files that a pack can carry beside its pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pack/PackEntry.h"

namespace pictorel {

enum class PackFormat {
    Emoticons,   // emoticons.txt, written by the export itself
    Pidgin,      // theme
    Psi,         // icondef.xml
    Adium,       // Emoticons.plist
    Mattermost,  // mattermost.zip
    Json,        // emoji.json
    Html,        // index.html, the preview page
    Font,        // <Title> Emoji as a colour font, e.g. PictorelGoogEmoji.ttf
};

using PackFormatSet = std::set<PackFormat>;

// A name in a format list that names no format; what() is the German message.
class UnknownFormatError : public std::invalid_argument {
public:
    explicit UnknownFormatError(std::string name);
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
};

// The formats of a comma-separated list such as "emoticons,pidgin"; blanks
// around a name are ignored, a name may repeat. Throws UnknownFormatError
// for the first name (possibly empty) that is none of "emoticons", "pidgin",
// "psi", "adium", "mattermost", "json", "html" and "font".
PackFormatSet parsePackFormats(std::string_view list);

// A format's name on the command line: "emoticons", "pidgin", ..., "font".
std::string_view formatName(PackFormat format);

// The index file's name in the column folder: "emoticons.txt", "theme",
// "icondef.xml", "Emoticons.plist", "mattermost.zip", "emoji.json", "index.html";
// empty for the font, named after its column (fontFileName()).
std::string_view indexFileName(PackFormat format);

// True when one of the formats declares its pictures as PNG, which all but
// emoticons.txt and the font (which converts what it takes) do: the export
// then writes every picture as PNG, so that a ".png" name never holds a
// JPEG or GIF.
bool declaresPng(const PackFormatSet& formats);

// The pictures' size the chat programs among `formats` show best, for a
// pack that names none: 24 px for Pidgin, Psi and Adium, which show a
// picture at its own size in the line of text; 64 px for Mattermost alone,
// which scales its emoji down. 0 when none of them is asked for.
int chatPictureSize(const PackFormatSet& formats);

inline constexpr int chatLinePictureSize = 24;
inline constexpr int mattermostPictureSize = 64;

// What the index files say about the pack as a whole (all UTF-8).
struct PackMeta {
    // The vendor column's title, e.g. "Goog".
    std::string columnTitle;
    // What sets this pack apart from others of the same column, for the
    // name packDisplayName() makes up: the pictures' longer side (0: as in
    // the chart), the mode (UCS-4 or UCS-2), the chart's emoji version
    // ("16.0", may be empty), shortcodes among the texts, and whether emoji
    // with skin tones are left out.
    int pictureSize = 0;
    bool ucs4 = false;
    std::string chartVersion;
    bool aliases = false;
    bool withoutSkinTones = false;
    // One of several packs that one command writes: a given name gets the
    // display name added, so that the packs do not share a name.
    bool oneOfSeveral = false;
    // Each may be empty; withDefaults() fills all but created.
    std::string name;
    std::string description;
    std::string author;
    std::string version;
    // An ISO date, e.g. "2025-01-31".
    std::string created;
};

// The pack's pictures by file name, as the export wrote them: the index
// files that carry pictures (Pidgin's icon, Mattermost's archive) take
// their bytes from here rather than from the folder.
using PackPictures = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

// Whether one of `formats` carries the picture of `entry` (`firstOfPack`:
// the first picture the pack has), so that the export keeps its bytes for
// renderIndexFiles().
bool carriesPicture(const PackFormatSet& formats, const PackEntry& entry, bool firstOfPack);

// The column title with what sets the pack apart, e.g. "Goog 24 px, UCS-4,
// Emoji 16.0", "Goog, UCS-2, shortcodes, no skin tones": packs of two sizes,
// modes, charts or text choices do not share a name, which chat programs
// key their sets by.
std::string packDisplayName(const PackMeta& meta);

// The meta data with empty fields filled: the name with the display name
// (a given name of one of several packs gets it added in parentheses),
// the description with "<name>: emoji pictures from Unicode's chart, made
// by Pictorel", the author with "Pictorel", the version with the chart's
// emoji version, else the creation date.
PackMeta withDefaults(PackMeta meta);

// Today's date (UTC) as "YYYY-MM-DD"; SOURCE_DATE_EPOCH, when set to a
// number of seconds, stands for today, so that a build can be reproduced.
std::string todayIsoDate();

// The further texts a picture answers to: ":SHORTCODE:" when it has a
// shortcode, then the emoji text without U+FE0F when that differs and is
// not empty.
std::vector<std::string> aliasesFor(const PackEntry& entry);

// The renderers, one file each under pack/formats/, return the whole index
// file for the pictures in pack order.

// The renderer of `format` with withDefaults(meta) (Html: previewPageHtml()
// titled with the name; Mattermost: renderMattermostZip() with `pictures`);
// throws std::invalid_argument for Emoticons, whose file the export writes.
std::string renderIndexFile(PackFormat format, const std::vector<PackEntry>& entries,
                            const PackMeta& meta, bool withAliases,
                            const PackPictures& pictures = {});

struct IndexFile {
    std::string name;
    std::string bytes;
};

// Every file `format` adds to the column folder: indexFileName() with
// renderIndexFile(), for Pidgin the theme's icon too, when one can be
// made of `pictures`, and for the font renderColourFont()'s file.
std::vector<IndexFile> renderIndexFiles(PackFormat format, const std::vector<PackEntry>& entries,
                                        const PackMeta& meta, bool withAliases,
                                        const PackPictures& pictures);

}  // namespace pictorel
