/*
 * Shared helpers for the index renderers: walking UTF-8 against a character test, cleaning free
 * text, XML escaping, and binding texts to pictures. bindTexts first narrows the entries to
 * distinct file names, then hands out texts through one set of taken texts shared by all pictures.
 */
#include "pack/formats/IndexText.h"

#include <set>

#include "pack/PackFormats.h"
#include "pack/detail/PreviewPage.h"
#include "text/Encoding.h"
#include "text/Utf8.h"

namespace pictorel {

bool allCodePoints(std::string_view text, const std::function<bool(char32_t)>& keep)
{
    // nextCodePoint advances pos itself, so the loop has no step of its own.
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = nextCodePoint(text, pos);
        if (c == invalidUtf8 || !keep(c)) {
            return false;
        }
    }
    return true;
}

std::string cleanText(std::string_view text, const std::function<bool(char32_t)>& keep,
                      char32_t substitute)
{
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = nextCodePoint(text, pos);
        // Bad bytes become U+FFFD and still go through keep, so a keep that refuses U+FFFD
        // substitutes or drops them too.
        if (c == invalidUtf8) {
            c = replacementCharacter;
        }
        if (!keep(c)) {
            // A zero substitute means refused characters are dropped rather than replaced.
            if (substitute == 0) {
                continue;
            }
            c = substitute;
        }
        appendCodePointUtf8(out, c);
    }
    return out;
}

bool xmlUsable(std::string_view text) { return allCodePoints(text, isXmlChar); }

void appendXmlEscaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        // XML's attribute normalisation would turn a TAB into a space.
        const char* reference = c == '\t' ? "&#9;" : markupReference(static_cast<unsigned char>(c));
        // A null reference means the byte needs no escape and is copied as it is.
        if (reference != nullptr) {
            out += reference;
        } else {
            out += c;
        }
    }
}

void appendXmlElement(std::string& out, std::string_view indent, std::string_view tag,
                      std::string_view freeText)
{
    out += indent;
    out += '<';
    out += tag;
    out += '>';
    // Cleaning comes before escaping, because appendXmlEscaped needs text made only of XML
    // characters.
    appendXmlEscaped(out, cleanText(freeText, isXmlChar, 0));
    out += "</";
    out += tag;
    out += ">\n";
}

std::vector<const PackEntry*> distinctFiles(const std::vector<PackEntry>& entries)
{
    std::set<std::string_view> seen;
    std::vector<const PackEntry*> pictures;
    for (const PackEntry& entry : entries) {
        // The set holds views into the entries' file names, so a repeated name is refused and the
        // first entry with it wins.
        if (seen.insert(entry.fileName).second) {
            pictures.push_back(&entry);
        }
    }
    return pictures;
}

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
        // Empty texts, refused texts and texts already taken by any picture are skipped.
        if (!text.empty() && usableText(text) && taken.insert(text).second) {
            picture.texts.push_back(text);
        }
    };
    // Every own text is bound before any alias: if A has alias "x" and B's own text is "x", B gets
    // "x".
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
    // Dropped only after both passes, since a picture may get its only text from an alias.
    std::erase_if(pictures, [](const BoundPicture& picture) { return picture.texts.empty(); });
    return pictures;
}

}  // namespace pictorel
