/*
 * Builds a standalone HTML preview page for a pack. Each file name appears once, with its first
 * entry. Entries are grouped into sections by group and into subsections by subgroup, both in
 * order of first appearance. Every text is escaped by escapeHtml and every image path by
 * escapeUrlPath.
 */
#include "pack/detail/PreviewPage.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "pack/Messages.h"
#include "text/Encoding.h"
#include "text/Unicode.h"
#include "text/Utf8.h"

namespace pictorel {

namespace {

// Control characters are parse errors in HTML text, even written as references.
bool isDisallowedControl(char32_t c)
{
    // C0 controls other than tab, LF and CR, plus DEL and the C1 range 0x80 to 0x9F.
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F);
}

struct Subsection {
    std::string name;
    std::vector<const PackEntry*> entries;
};

struct Section {
    std::string name;
    std::vector<Subsection> subsections;
    std::map<std::string, std::size_t> subsectionIndex;
};

// Each file once, with its first entry.
std::vector<Section> sectionsOf(std::span<const PackEntry> entries, std::size_t& pictures)
{
    // Sections and subsections are ordered by first appearance, not by name. Later entries of an
    // already seen file name are skipped, and pictures becomes the count of distinct names.
    std::vector<Section> sections;
    std::map<std::string, std::size_t> sectionIndex;
    std::set<std::string_view> files;
    for (const PackEntry& entry : entries) {
        if (!files.insert(entry.fileName).second) {
            continue;
        }
        const auto [s, newSection] = sectionIndex.try_emplace(entry.group, sections.size());
        if (newSection) {
            sections.push_back({entry.group, {}, {}});
        }
        Section& section = sections[s->second];
        const auto [u, newSubsection] =
            section.subsectionIndex.try_emplace(entry.subgroup, section.subsections.size());
        if (newSubsection) {
            section.subsections.push_back({entry.subgroup, {}});
        }
        section.subsections[u->second].entries.push_back(&entry);
    }
    pictures = files.size();
    return sections;
}

void appendPicture(std::string& page, const PackEntry& entry)
{
    // The tooltip stacks the text, ":shortcode:" when there is one, and the file name on separate
    // lines; alt gets the text alone.
    std::string hover = entry.text;
    if (!entry.shortcode.empty()) {
        hover += "\n:" + entry.shortcode + ":";
    }
    hover += "\n" + entry.fileName;
    page += "<img src=\"";
    page += escapeUrlPath(entry.fileName);
    page += "\" alt=\"";
    page += escapeHtml(entry.text);
    page += "\" title=\"";
    page += escapeHtml(hover);
    page += "\">\n";
}

}  // namespace

const char* markupReference(char32_t c)
{
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&#39;";
        // Line breaks become references so an attribute such as title keeps them as written; HTML
        // otherwise normalizes CR and CRLF in the input to LF.
        case '\n':
            return "&#10;";
        case '\r':
            return "&#13;";
        default:
            return nullptr;
    }
}

std::string escapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t next = 0; next < text.size();) {
        const std::size_t i = next;
        // nextCodePoint moves next past one sequence, so length is its byte count, and valid
        // characters are copied as their original bytes.
        const char32_t codePoint = nextCodePoint(text, next);
        const std::size_t length = next - i;
        // An invalid sequence or a disallowed control becomes replacementCharacter, and no
        // reference is looked up for it.
        if (codePoint == invalidUtf8 || isDisallowedControl(codePoint)) {
            appendCodePointUtf8(out, replacementCharacter);
            continue;
        }
        if (const char* reference = markupReference(codePoint)) {
            out += reference;
        } else {
            out.append(text, i, length);
        }
    }
    return out;
}

std::string escapeUrlPath(std::string_view fileName)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(fileName.size());
    for (const char c : fileName) {
        const auto byte = static_cast<std::uint8_t>(c);
        // Only ASCII letters, digits and "-._~" pass unchanged. Every other byte is
        // percent-encoded, including each byte of a UTF-8 character: "a b.png" becomes
        // "a%20b.png", and "ä" becomes "%C3%A4".
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~') {
            out += c;
        } else {
            out += '%';
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0x0F];
        }
    }
    // "." and ".." would name folders rather than a file.
    if (out == "." || out == "..") {
        // Only the first dot is encoded: ".." becomes "%2E.", which no longer names a folder.
        out.replace(0, 1, "%2E");
    }
    return out;
}

std::string previewPageHtml(std::span<const PackEntry> entries, std::string_view title)
{
    // Escaped once and used in both the title and the h1.
    const std::string escapedTitle = escapeHtml(title);
    std::string page =
        "<!DOCTYPE html>\n"
        "<html lang=\"de\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<title>" +
        escapedTitle +
        "</title>\n"
        "<style>\n"
        "body { font-family: sans-serif; margin: 1em 2em; }\n"
        "h2 { margin: 1.5em 0 0.3em; }\n"
        "h3 { margin: 0.8em 0 0.3em; font-size: 1em; font-weight: normal; color: #555; }\n"
        ".pictures { display: flex; flex-wrap: wrap; align-items: flex-end; gap: 6px; }\n"
        ".pictures img { display: block; }\n"
        "</style>\n"
        "</head>\n"
        "<body>\n"
        "<h1>" +
        escapedTitle + "</h1>\n<p>";
    std::size_t pictures = 0;
    const std::vector<Section> sections = sectionsOf(entries, pictures);
    // The count is of distinct file names, not of entries.
    page += picturesText(pictures) + "</p>\n";
    for (const Section& section : sections) {
        page += "<section>\n<h2>";
        page += section.name.empty() ? std::string(noSectionHeading) : escapeHtml(section.name);
        page += "</h2>\n";
        for (const Subsection& subsection : section.subsections) {
            if (!subsection.name.empty()) {
                page += "<h3>" + escapeHtml(subsection.name) + "</h3>\n";
            }
            page += "<div class=\"pictures\">\n";
            for (const PackEntry* entry : subsection.entries) {
                appendPicture(page, *entry);
            }
            page += "</div>\n";
        }
        page += "</section>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace pictorel
