/*
 * Writes emoticons.txt lines of the form name = "text" ending in CR LF. Alias lines take the same
 * form and come once per distinct file name. No alias is written that is some entry's own text or
 * an alias already written.
 */
#include "pack/formats/EmoticonsFile.h"

#include <functional>
#include <set>
#include <string_view>

#include "pack/PackFormats.h"
#include "pack/formats/IndexText.h"

namespace pictorel {

namespace {

// The alias lines of one picture; `taken` holds every picture's own text
// and the aliases bound so far.
void appendEmoticonsAliasLines(std::string& lines, const PackEntry& entry,
                               std::set<std::string, std::less<>>& taken)
{
    for (const std::string& alias : aliasesFor(entry)) {
        // An alias holding a quote or line break cannot sit inside the quoted value, and one
        // already in taken would bind a text twice; the insert also reserves the alias for later
        // pictures.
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
    // The file starts with the UTF-8 byte order mark.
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
        // Every entry gets its own line, but alias lines follow only the first entry of each file
        // name; aliased holds views of the entries' own names.
        if (withAliases && aliased.insert(entry.fileName).second) {
            appendEmoticonsAliasLines(file, entry, taken);
        }
    }
    return file;
}

}  // namespace pictorel
