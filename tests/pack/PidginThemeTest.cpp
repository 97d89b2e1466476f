#include <cctype>
#include <sstream>

#include <gtest/gtest.h>

#include "pack/PackFormats.h"
#include "tests/pack/PackSamples.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

struct Theme {
    std::map<std::string, std::string> header;
    TextsByFile texts;
};

std::vector<std::string> split(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) {
        fields.push_back(field);
    }
    return fields;
}

// The words of a line as a reader that splits at any white space sees them.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> result;
    std::string word;
    for (const char c : line) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) {
                result.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        result.push_back(word);
    }
    return result;
}

// Reads the theme by its line format, checking on the way that every line
// reads the same split at TABs as at any white space, and that no picture
// is listed twice.
Theme readTheme(const std::string& bytes)
{
    Theme theme;
    std::istringstream in(bytes);
    std::string line;
    bool inDefault = false;
    while (std::getline(in, line)) {
        EXPECT_EQ(line.find('\r'), std::string::npos);
        if (line.empty()) {
            continue;
        }
        if (line == "[default]") {
            inDefault = true;
        } else if (!inDefault) {
            const std::size_t equals = line.find('=');
            EXPECT_NE(equals, std::string::npos) << line;
            EXPECT_TRUE(
                theme.header.emplace(line.substr(0, equals), line.substr(equals + 1)).second)
                << line;
        } else {
            EXPECT_NE(line.front(), '[') << line;
            EXPECT_NE(line.front(), '#') << line;
            EXPECT_NE(line.front(), '!') << line;
            const std::vector<std::string> fields = split(line, '\t');
            EXPECT_EQ(fields, words(line));
            EXPECT_EQ(line.find('\\'), std::string::npos) << line;
            EXPECT_GE(fields.size(), 2u) << line;
            const std::string file = fields.front();
            EXPECT_TRUE(
                theme.texts.emplace(file, std::vector(fields.begin() + 1, fields.end())).second)
                << file << " twice";
        }
    }
    EXPECT_TRUE(inDefault);
    return theme;
}

TEST(PidginThemeTest, ListsEveryPictureWithItsTexts)
{
    for (const bool withAliases : {false, true}) {
        const Theme theme = readTheme(renderPidginTheme(samplePack(), sampleMeta(), withAliases));
        EXPECT_EQ(theme.texts, sampleTexts(withAliases));
        const std::map<std::string, std::string> header = {
            {"Name", "Noto Emoji"},
            {"Description", "Pictures of the \"Goog\" column"},
            {"Icon", "1f600.png"},
            {"Author", "Pictorel"},
        };
        EXPECT_EQ(theme.header, header);
    }
}

TEST(PidginThemeTest, LeavesOutWhatWouldBreakTheLineFormat)
{
    PackMeta meta = sampleMeta();
    meta.name = "Evil\n[default]\nevil.png\tX";
    meta.author = "Jane Doe <jane@example.org>\r\n";
    const Theme theme = readTheme(renderPidginTheme(hostilePack(), meta, true));
    EXPECT_EQ(theme.header.at("Name"), "Evil [default] evil.png X");
    EXPECT_EQ(theme.header.at("Author"), "Jane Doe (jane@example.org)  ");
    EXPECT_EQ(theme.header.at("Icon"), "markup.png");
    const TextsByFile expected = {
        {"markup.png", {"<&>\"'", ":a_b_c:"}},
        {"nonchar.png", {"\uFFFE"}},
        {"a&b<c>'d\".png", {"\U0001F600", ":grinning_face:"}},
    };
    EXPECT_EQ(theme.texts, expected);

    // Unusable file names are left out with their pictures.
    std::vector<PackEntry> pack;
    for (const char* name : {"#1.png", "!2.png", "[3].png", "4 .png", "5\\.png", "6\n.png", ""}) {
        pack.push_back(entry(name, "\U0001F600", {}, "", ""));
    }
    pack.push_back(entry("7.png", "\U0001F600", {}, "", ""));
    EXPECT_EQ(readTheme(renderPidginTheme(pack, meta, false)).texts,
              (TextsByFile{{"7.png", {"\U0001F600"}}}));
}

TEST(PidginThemeTest, BindsEachTextToOnePicture)
{
    std::vector<PackEntry> pack = {
        entry("2764_fe0f.png", "\u2764\uFE0F", {}, "red heart", "red_heart"),
        entry("2764.png", "\u2764", {}, "heart", "heart"),
        entry("2764_fe0f.png", "\u2764\uFE0F", {}, "red heart", "red_heart_2764_fe0f"),
        entry("other.png", "\u2764", {}, "", ""),
    };
    const TextsByFile expected = {
        {"2764_fe0f.png", {"\u2764\uFE0F", ":red_heart:"}},
        {"2764.png", {"\u2764", ":heart:"}},
    };
    EXPECT_EQ(readTheme(renderPidginTheme(pack, sampleMeta(), true)).texts, expected);
    EXPECT_EQ(readTheme(renderPidginTheme({}, sampleMeta(), true)).header.count("Icon"), 0u);
}

}  // namespace
}  // namespace pictorel
