/*
 * Tests the HTML preview page writer and its escaping helpers. tagStructureError walks the page's
 * tags with a stack of open elements. The tests check that each entry gets one img element, that
 * sections follow the first order of their groups and subgroups, that hostile text and file names
 * come out escaped, and they check escapeHtml and escapeUrlPath against tables of input and
 * output.
 */
#include "pack/detail/PreviewPage.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pictorel {
namespace {

std::size_t countOf(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    // The search resumes one byte after each match, so overlapping matches are counted too.
    for (auto at = text.find(needle); at != text.npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

PackEntry entry(std::string fileName, std::string text, std::string group,
                std::string subgroup = "", std::string shortcode = "")
{
    PackEntry e;
    e.fileName = std::move(fileName);
    e.text = std::move(text);
    e.group = std::move(group);
    e.subgroup = std::move(subgroup);
    e.shortcode = std::move(shortcode);
    return e;
}

// Every element closed in order, void elements excepted, and no '<' inside a
// tag; comments and script do not occur on the page.
std::string tagStructureError(const std::string& page)
{
    // Void elements have no closing tag and are never pushed.
    static const std::vector<std::string> voidElements = {"meta", "img", "br", "link"};
    std::vector<std::string> open;
    std::size_t at = page.find("<!DOCTYPE html>");
    if (at != 0) {
        return "no doctype first";
    }
    // Starts past the doctype, whose "!DOCTYPE" name would otherwise stay open.
    at = page.find('<', 1);
    for (; at != page.npos; at = page.find('<', at)) {
        const auto end = page.find('>', at);
        if (end == page.npos) {
            return "unterminated tag";
        }
        // The text between '<' and '>'. An unescaped '>' inside an attribute would end the tag
        // early.
        const std::string tag = page.substr(at + 1, end - at - 1);
        if (tag.find('<') != tag.npos) {
            return "'<' inside " + tag;
        }
        const bool closing = tag.starts_with('/');
        // The name ends at the first space or newline, or at the tag's end if there is neither.
        const std::string name = tag.substr(
            closing ? 1 : 0, tag.find_first_of(" \n", closing ? 1 : 0) - (closing ? 1 : 0));
        if (closing) {
            // A closing tag must match the innermost open element.
            if (open.empty() || open.back() != name) {
                return "unexpected </" + name + ">";
            }
            open.pop_back();
        } else if (std::find(voidElements.begin(), voidElements.end(), name) ==
                   voidElements.end()) {
            open.push_back(name);
        }
        // The next search starts from this '>'.
        at = end;
    }
    // The empty string means the structure is sound.
    return open.empty() ? "" : "unclosed <" + open.back() + ">";
}

TEST(PreviewPageTest, OneWellFormedPictureElementPerEntry)
{
    const std::vector<PackEntry> entries = {
        entry("1f600.png", "\xF0\x9F\x98\x80", "Smileys & Emotion", "face-smiling",
              "grinning_face"),
        entry("1f603.png", "\xF0\x9F\x98\x83", "Smileys & Emotion", "face-smiling"),
        entry("1f44b.png", "\xF0\x9F\x91\x8B", "People & Body", "hand-fingers-open", "waving_hand"),
    };
    const std::string page = previewPageHtml(entries, "Apple – Vorschau");
    EXPECT_EQ(tagStructureError(page), "");
    EXPECT_EQ(countOf(page, "<img "), entries.size());
    EXPECT_NE(page.find("<html lang=\"de\">"), page.npos);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), page.npos);
    EXPECT_NE(page.find("<title>Apple – Vorschau</title>"), page.npos);
    // The hover title joins text, :shortcode: and file name with encoded newlines.
    EXPECT_NE(page.find("<img src=\"1f600.png\" alt=\"\xF0\x9F\x98\x80\" "
                        "title=\"\xF0\x9F\x98\x80&#10;:grinning_face:&#10;1f600.png\">"),
              page.npos);
    // No shortcode: the hover names text and file only.
    EXPECT_NE(page.find("title=\"\xF0\x9F\x98\x83&#10;1f603.png\""), page.npos);
    // Nothing that runs or loads from elsewhere, and no fixed picture size.
    for (const char* forbidden : {"<script", "http:", "https:", "//", "width=", "height="}) {
        // "//" also rules out links relative to a scheme.
        EXPECT_EQ(page.find(forbidden), page.npos) << forbidden;
    }
}

TEST(PreviewPageTest, SectionsKeepTheirFirstOrderAndGatherTheirEntries)
{
    const std::vector<PackEntry> entries = {
        entry("a1.png", "A1", "Animals", "mammal"),
        entry("f1.png", "F1", "Food", "fruit"),
        entry("a2.png", "A2", "Animals", "bird"),
        entry("a3.png", "A3", "Animals", "mammal"),
        entry("n1.png", "N1", ""),
    };
    const std::string page = previewPageHtml(entries, "t");
    EXPECT_EQ(tagStructureError(page), "");
    // Three sections and three subgroups: mammal, bird and fruit.
    EXPECT_EQ(countOf(page, "<h2>"), 3u);
    EXPECT_EQ(countOf(page, "<h3>"), 3u);
    // a3 joins the first mammal heading, before bird, even though a2 came first in the entries.
    const std::vector<std::string> order = {"<h2>Animals</h2>",
                                            "<h3>mammal</h3>",
                                            "a1.png",
                                            "a3.png",
                                            "<h3>bird</h3>",
                                            "a2.png",
                                            "<h2>Food</h2>",
                                            "<h3>fruit</h3>",
                                            "f1.png",
                                            "<h2>Ohne Abschnitt</h2>",
                                            "n1.png"};
    std::size_t at = 0;
    // Each piece is searched from where the last was found, which enforces the order.
    for (const std::string& piece : order) {
        const auto found = page.find(piece, at);
        ASSERT_NE(found, page.npos) << piece << " missing or out of order";
        at = found;
    }
}

TEST(PreviewPageTest, HostileTextIsEscaped)
{
    const std::vector<PackEntry> entries = {
        entry("x\"><script>alert(1)</script>.png", "<script>alert('x')</script>",
              "<b>Group</b> & co", "\" onmouseover=\"alert(2)", "a\"b"),
        entry("a:b #c?d%e f.png", "\x01\xFF ok", "<b>Group</b> & co"),
    };
    const std::string page = previewPageHtml(entries, "</title><script>");
    EXPECT_EQ(tagStructureError(page), "");
    EXPECT_EQ(page.find("<script"), page.npos);
    EXPECT_EQ(page.find("<b>"), page.npos);
    EXPECT_EQ(page.find("onmouseover=\""), page.npos);
    EXPECT_EQ(countOf(page, "<img "), 2u);
    EXPECT_NE(page.find("<h2>&lt;b&gt;Group&lt;/b&gt; &amp; co</h2>"), page.npos);
    EXPECT_NE(page.find("alt=\"&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;\""), page.npos);
    // A scheme-like or query-like name stays a relative file name.
    EXPECT_NE(page.find("src=\"a%3Ab%20%23c%3Fd%25e%20f.png\""), page.npos);
    EXPECT_NE(page.find("src=\"x%22%3E%3Cscript%3Ealert%281%29%3C%2Fscript%3E.png\""), page.npos);
    // A control character and a broken byte become U+FFFD.
    EXPECT_NE(page.find("alt=\"\xEF\xBF\xBD\xEF\xBF\xBD ok\""), page.npos);
}

TEST(PreviewPageTest, EscapingTables)
{
    const std::pair<std::string, std::string> html[] = {
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&#39;f"},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x98", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
        {std::string("a\0b", 3),
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC2\x85\t", "\xEF\xBF\xBD\t"},
    };
    for (const auto& [in, out] : html) {
        EXPECT_EQ(escapeHtml(in), out);
    }
    const std::pair<std::string, std::string> urls[] = {
        {"1f600-fe0f.png", "1f600-fe0f.png"}, {"..", "%2E."}, {".", "%2E"}, {"a/b\\c", "a%2Fb%5Cc"},
        {"\xC3\xA4~_.png", "%C3%A4~_.png"},
    };
    for (const auto& [in, out] : urls) {
        EXPECT_EQ(escapeUrlPath(in), out);
    }
}

}  // namespace
}  // namespace pictorel
