// The chat programs' index files that a pack can carry beside its pictures.
#pragma once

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
// for the first name (possibly empty) that is none of formatName()'s.
PackFormatSet parsePackFormats(std::string_view list);

// "emoticons", "pidgin", "psi", "adium", "mattermost", "json", "html", "font".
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

// What the index files say about the pack as a whole (all UTF-8).
struct PackMeta {
    // The vendor column's title, e.g. "Goog".
    std::string columnTitle;
    // What sets this pack apart from others of the same column, for the
    // name packDisplayName() makes up: the pictures' longer side (0: as in
    // the chart) and whether emoji with skin tones are left out.
    int pictureSize = 0;
    bool withoutSkinTones = false;
    // Each may be empty; withDefaults() fills name, description and author.
    std::string name;
    std::string description;
    std::string author;
    std::string version;
    // The emoji version of the chart, e.g. "16.0"; may be empty.
    std::string chartVersion;
    // An ISO date, e.g. "2025-01-31".
    std::string created;
    // The column folder's absolute path, where the pack's pictures are.
    std::string folder;
};

// The column title with what sets the pack apart, e.g. "Goog", "Goog 32 px",
// "Goog 32 px, no skin tones": packs of two sizes or skin-tone choices do
// not share a name, which chat programs key their sets by.
std::string packDisplayName(const PackMeta& meta);

// The meta data with an empty name, description or author filled in: the
// display name, "<name>: emoji pictures from Unicode's chart, made by
// Pictorel", and "Pictorel".
PackMeta withDefaults(PackMeta meta);

// Today's date (UTC) as "YYYY-MM-DD"; SOURCE_DATE_EPOCH, when set to a
// number of seconds, stands for today, so that a build can be reproduced.
std::string todayIsoDate();

// The further texts a picture answers to: ":SHORTCODE:" when it has a
// shortcode, then the emoji text without U+FE0F when that differs and is
// not empty.
std::vector<std::string> aliasesFor(const PackEntry& entry);

// The lines `FILE = "ALIAS"` (CRLF-ended) that bind each picture to its
// aliases in emoticons.txt, to be added after the file's own lines. An
// alias holding '"', CR or LF, or one that is another picture's text or an
// earlier alias, is left out.
std::string renderEmoticonsAliasLines(const std::vector<PackEntry>& entries);

// The whole emoticons.txt: a UTF-8 byte order mark, then `FILE = "TEXT"`
// (CRLF-ended) for every entry in order, repeated file names included. With
// `withAliases`, the alias lines renderEmoticonsAliasLines() gives for a
// picture follow its own line.
std::string renderEmoticonsFile(const std::vector<PackEntry>& entries, bool withAliases);

// Each renderer returns the whole index file for the pictures in pack order.
// The entries are expected to name distinct files; a file name that repeats
// is indexed once, with its first entry. Pidgin, Psi and Adium bind texts to
// pictures, each text to one picture only: the first whose own text it is,
// else the first that has it as an alias. Texts such a format cannot hold
// are left out (each renderer says which), and so is a picture left without
// any text. With `withAliases`, aliasesFor() adds texts.

// Pidgin's "theme": a header, then "[default]" with one line per picture:
// the file name, TAB, the texts separated by TABs. Pidgin reads the file in
// lines of at most pidginLineLimit bytes and each line's words into at most
// pidginWordLimit bytes; a longer line or word is cut and the rest read as
// more lines or texts of their own. So a text or file name longer than a
// word, or one holding white space, '\' (an escape to Pidgin) or a control
// character, is left out, and so is a file name that starts with '#', '!'
// or '[' or like a header key; a text that would make its line too long is
// left out. Header values have their control characters turned into spaces,
// '&', '<' and '>' into '+', '(' and ')', and are cut to fit their line.
// Icon= names `iconFile` when it is not empty, else the first picture.
std::string renderPidginTheme(const std::vector<PackEntry>& entries, const PackMeta& meta,
                              bool withAliases, std::string_view iconFile = {});

inline constexpr std::size_t pidginWordLimit = 63;
inline constexpr std::size_t pidginLineLimit = 255;

// The name of the theme's chat-sized icon: "icon.png", or "icon_2.png" and
// so on when a picture of the pack has that name.
std::string pidginIconName(const std::vector<PackEntry>& entries);

// The pack's icon for Pidgin's theme list: the grinning face (else the first
// picture) read from meta.folder and made pidginIconSize pixels on its longer
// side, as PNG; empty when no picture can be read and converted.
std::string pidginIconPicture(const std::vector<PackEntry>& entries, const PackMeta& meta);

inline constexpr int pidginIconSize = 24;

// Psi's "icondef.xml". A text or file name holding a character that XML 1.0
// forbids, or that is not UTF-8, is left out; in the meta data such
// characters are dropped, and a field left empty is not written. Every
// picture is declared "image/png".
std::string renderPsiIcondef(const std::vector<PackEntry>& entries, const PackMeta& meta,
                             bool withAliases);

// Adium's "Emoticons.plist", an XML property list: "Equivalents" holds the
// texts, "Name" the CLDR short name (the first text without one). Texts as
// in renderPsiIcondef().
std::string renderAdiumPlist(const std::vector<PackEntry>& entries, const PackMeta& meta,
                             bool withAliases);

// Mattermost's bulk import file: a version line, then one emoji line per
// picture, named as mattermostEmojiNames() gives, its image the file name,
// which Mattermost looks up in the import ZIP's "data/" folder. Mattermost
// has a single name per emoji, so there are no aliases. A picture whose
// file name is not UTF-8 is left out.
std::string renderMattermostImport(const std::vector<PackEntry>& entries, const PackMeta& meta);

// The pictures Mattermost takes (distinct, UTF-8 file names), each named
// "<column>_<shortcode>" (the file name's stem without a shortcode) in a-z,
// 0-9, '_' and '-', at most mattermostNameLimit characters, unique. A longer
// name keeps its skin tones and loses the words before them; a name taken
// already gets "_2", "_3" and so on, counted per name.
std::vector<std::pair<const PackEntry*, std::string>> mattermostEmojiNames(
    const std::vector<PackEntry>& entries, std::string_view columnTitle);

inline constexpr std::size_t mattermostNameLimit = 64;

// The import ZIP "mattermost.zip": "import.jsonl" (renderMattermostImport())
// at its root, every picture it names once under "data/", read from
// meta.folder. Throws PictorelError (German) when a picture cannot be read
// or the archive cannot be made.
std::string renderMattermostZip(const std::vector<PackEntry>& entries, const PackMeta& meta);

// "emoji.json": an array with one object per picture (file, text, codePoints
// as hexadecimal strings, shortName and shortcode or null without a name,
// aliases as aliasesFor() gives them, group, subgroup, column). A picture
// whose file name or text is not UTF-8 is left out; other values have such
// bytes replaced by U+FFFD.
std::string renderEmojiJson(const std::vector<PackEntry>& entries, const PackMeta& meta,
                            bool withAliases);

// The renderer of `format` with withDefaults(meta) (Html: previewPageHtml()
// titled with the name; Mattermost: renderMattermostZip()); throws
// std::invalid_argument for Emoticons, whose file the export writes.
std::string renderIndexFile(PackFormat format, const std::vector<PackEntry>& entries,
                            const PackMeta& meta, bool withAliases);

struct IndexFile {
    std::string name;
    std::string bytes;
};

// The colour emoji font of the pictures read from meta.folder, each glyph
// answering to its entry's text, as written and without U+FE0F, and the
// entries whose picture it could not take; no file when it could take none.
// Throws PictorelError (German) when a picture file cannot be read.
struct FontIndex {
    std::vector<IndexFile> files;
    std::vector<const PackEntry*> leftOut;
};
FontIndex renderFont(const std::vector<PackEntry>& entries, const PackMeta& meta);

// Every file `format` adds to the column folder: indexFileName() with
// renderIndexFile(), for Pidgin the theme's icon too, when one can be made,
// and for the font renderFont()'s file.
std::vector<IndexFile> renderIndexFiles(PackFormat format, const std::vector<PackEntry>& entries,
                                        const PackMeta& meta, bool withAliases);

}  // namespace pictorel
