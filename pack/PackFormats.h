// The chat programs' index files that a pack can carry beside its pictures.
#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pack/PackEntry.h"

namespace pictorel {

enum class PackFormat {
    Emoticons,   // emoticons.txt, written by the export itself
    Pidgin,      // theme
    Psi,         // icondef.xml
    Adium,       // Emoticons.plist
    Mattermost,  // mattermost.jsonl
    Json,        // emoji.json
    Html,        // index.html, the preview page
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

// "emoticons", "pidgin", "psi", "adium", "mattermost", "json", "html".
std::string_view formatName(PackFormat format);

// The index file's name in the column folder: "emoticons.txt", "theme",
// "icondef.xml", "Emoticons.plist", "mattermost.jsonl", "emoji.json", "index.html".
std::string_view indexFileName(PackFormat format);

// What the index files say about the pack as a whole (all UTF-8).
struct PackMeta {
    // The vendor column's title, e.g. "Goog".
    std::string columnTitle;
    std::string name;
    std::string description;
    std::string author;
    std::string version;
    // As it is to appear, e.g. "2025-01-31".
    std::string created;
    // The column folder's absolute path with '/' separators ("/srv/…", "C:/…");
    // Mattermost names every picture by it.
    std::string folder;
};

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
// the file name, TAB, the texts separated by TABs. Pidgin splits such a line
// at any white space and reads '\' as an escape, so a text or file name
// holding either, or a control character, is left out; so is a file name
// that starts with '#', '!' or '['. Header values have their line breaks and
// other control characters turned into spaces, and the author's '<' and '>'
// become '(' and ')'.
std::string renderPidginTheme(const std::vector<PackEntry>& entries, const PackMeta& meta,
                              bool withAliases);

// Psi's "icondef.xml". A text or file name holding a character that XML 1.0
// forbids, or that is not UTF-8, is left out; in the meta data such
// characters are dropped.
std::string renderPsiIcondef(const std::vector<PackEntry>& entries, const PackMeta& meta,
                             bool withAliases);

// Adium's "Emoticons.plist", an XML property list: "Equivalents" holds the
// texts, "Name" the CLDR short name (the first text without one). Texts as
// in renderPsiIcondef().
std::string renderAdiumPlist(const std::vector<PackEntry>& entries, const PackMeta& meta,
                             bool withAliases);

// Mattermost's bulk import file: a version line, then one emoji line per
// picture, named "<column>_<shortcode>" (the file name's stem without a
// shortcode) in a-z, 0-9, '_' and '-', at most 64 characters, unique in the
// file. Mattermost has a single name per emoji, so there are no aliases.
// A picture whose file name is not UTF-8 is left out. Throws
// std::invalid_argument when meta.folder is not absolute or not UTF-8.
std::string renderMattermostImport(const std::vector<PackEntry>& entries, const PackMeta& meta);

// "emoji.json": an array with one object per picture (file, text, codePoints
// as hexadecimal strings, shortName and shortcode or null without a name,
// aliases as aliasesFor() gives them, group, subgroup, column). A picture
// whose file name or text is not UTF-8 is left out; other values have such
// bytes replaced by U+FFFD.
std::string renderEmojiJson(const std::vector<PackEntry>& entries, const PackMeta& meta,
                            bool withAliases);

// The renderer of `format` (Html: previewPageHtml() titled with meta.name);
// throws std::invalid_argument for Emoticons, whose file the export writes.
std::string renderIndexFile(PackFormat format, const std::vector<PackEntry>& entries,
                            const PackMeta& meta, bool withAliases);

}  // namespace pictorel
