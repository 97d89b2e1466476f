/*
 * Tests the Pidgin smiley theme writer by reading its output in two ways and comparing the
 * results. readTheme parses the strict format the writer produces: key=value header lines, then a
 * "[default]" section of TAB-separated file and text lines, where a leading "! " hides a picture.
 * It also fails any line that a looser reader could split differently. readAsPidgin follows Pidgin
 * 2's own parser, with its line and word length limits. Both fill the same Theme struct, so tests
 * can compare the header, texts and hidden set of either reader against each other or against
 * expected values.
 */
#include <cctype>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "pack/PackFormats.h"
#include "pack/formats/PidginTheme.h"
#include "picture/PictureConversion.h"
#include "tests/pack/PackSamples.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

struct Theme {
    // Header values by key. readTheme fails a repeated key, while readAsPidgin keeps the last
    // value it sees.
    std::map<std::string, std::string> header;
    // Each picture file with the texts that follow it on its line, in line order.
    TextsByFile texts;
    // The pictures hidden from the picker.
    std::set<std::string> hidden;
};

// Splits at every separator, so "a\t\tb" gives {"a", "", "b"}. getline gives no empty last field,
// so "a\t" gives {"a"} and an empty line gives {}.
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
    // Runs of white space collapse and never yield an empty word, unlike split.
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
    // False until the "[default]" line; every nonempty line before it must be a header.
    bool inDefault = false;
    while (std::getline(in, line)) {
        // getline keeps a CR, which would end up inside a header value or the last text.
        EXPECT_EQ(line.find('\r'), std::string::npos);
        if (line.empty()) {
            continue;
        }
        if (line == "[default]") {
            inDefault = true;
        } else if (!inDefault) {
            // Only the first '=' splits, so a header value may itself contain '='.
            const std::size_t equals = line.find('=');
            EXPECT_NE(equals, std::string::npos) << line;
            // emplace returns false for a key already present, which fails the test.
            EXPECT_TRUE(
                theme.header.emplace(line.substr(0, equals), line.substr(equals + 1)).second)
                << line;
        } else {
            // Pidgin hides a line that starts with "! " from its picker.
            const bool hidden = line.starts_with("! ");
            if (hidden) {
                // The marker is removed so the file name is read without it.
                line.erase(0, 2);
            }
            // Pidgin reads a first '[' as a section and a first '#' as a comment (see
            // readAsPidgin), so a picture line must not start with either, even after "! ".
            EXPECT_NE(line.front(), '[') << line;
            EXPECT_NE(line.front(), '#') << line;
            EXPECT_NE(line.front(), '!') << line;
            const std::vector<std::string> fields = split(line, '\t');
            // The fields match the words only if no field is empty and none holds a space or other
            // white space. That means Pidgin's white-space splitting sees the same file and texts.
            EXPECT_EQ(fields, words(line));
            // Pidgin treats '\\' as an escape, so any backslash would change the word it reads.
            EXPECT_EQ(line.find('\\'), std::string::npos) << line;
            // A picture line needs its file and at least one text.
            EXPECT_GE(fields.size(), 2u) << line;
            const std::string file = fields.front();
            if (hidden) {
                theme.hidden.insert(file);
            }
            EXPECT_TRUE(
                theme.texts.emplace(file, std::vector(fields.begin() + 1, fields.end())).second)
                << file << " twice";
        }
    }
    // The section line must appear even when no picture is listed, as for the empty pack below.
    EXPECT_TRUE(inDefault);
    return theme;
}

TEST(PidginThemeTest, ListsEveryPictureWithItsTexts)
{
    // Both variants must give the same header; only the listed texts depend on the aliases.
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
    // Newlines and a TAB that would open a section or a picture line.
    meta.name = "Evil\n[default]\nevil.png\tX";
    meta.author = "Jane Doe <jane@example.org>\r\n";
    const Theme theme = readTheme(renderPidginTheme(hostilePack(), meta, true));
    // Each newline and TAB becomes one space, so the value stays on its own header line.
    EXPECT_EQ(theme.header.at("Name"), "Evil [default] evil.png X");
    // '<' and '>' become parentheses, and the CR and LF each become a space, leaving two trailing
    // spaces.
    EXPECT_EQ(theme.header.at("Author"), "Jane Doe (jane@example.org)  ");
    EXPECT_EQ(theme.header.at("Icon"), "markup.png");
    // Markup characters in texts are kept as written, because the theme is plain text.
    const TextsByFile expected = {
        {"markup.png", {"<&>\"'", ":a_b_c:"}},
        {"nonchar.png", {"\uFFFE"}},
        {"a&b<c>'d\".png", {"\U0001F600", ":grinning_face:"}},
    };
    EXPECT_EQ(theme.texts, expected);

    // Unusable file names are left out with their pictures.
    std::vector<PackEntry> pack;
    // Each name starts with '#', '!' or '[', holds a space, backslash or newline, is empty, or
    // starts with a header key. "iCON=" counts because readAsPidgin matches keys in any case.
    for (const char* name : {"#1.png", "!2.png", "[3].png", "4 .png", "5\\.png", "6\n.png", "",
                             "Name=8.png", "iCON=9.png"}) {
        pack.push_back(entry(name, "\U0001F600", {}, "", ""));
    }
    pack.push_back(entry("7.png", "\U0001F600", {}, "", ""));
    // Without aliases, 7.png is the only line left, holding just its text.
    EXPECT_EQ(readTheme(renderPidginTheme(pack, meta, false)).texts,
              (TextsByFile{{"7.png", {"\U0001F600"}}}));
}

TEST(PidginThemeTest, BindsEachTextToOnePicture)
{
    // The heart text appears twice, and 2764_fe0f.png is listed twice.
    std::vector<PackEntry> pack = {
        entry("2764_fe0f.png", "\u2764\uFE0F", {}, "red heart", "red_heart"),
        entry("2764.png", "\u2764", {}, "heart", "heart"),
        entry("2764_fe0f.png", "\u2764\uFE0F", {}, "red heart", "red_heart_2764_fe0f"),
        entry("other.png", "\u2764", {}, "", ""),
    };
    // Only the first holder of a text gets it, so other.png has nothing left and is dropped. The
    // repeated file keeps its first entry's shortcode.
    const TextsByFile expected = {
        {"2764_fe0f.png", {"\u2764\uFE0F", ":red_heart:"}},
        {"2764.png", {"\u2764", ":heart:"}},
    };
    EXPECT_EQ(readTheme(renderPidginTheme(pack, sampleMeta(), true)).texts, expected);
    // With no picture to name, the header has no Icon key at all.
    EXPECT_EQ(readTheme(renderPidginTheme({}, sampleMeta(), true)).header.count("Icon"), 0u);
}

// The theme as Pidgin 2 reads it: lines through a 256-byte fgets() buffer
// (a longer line goes on as the next one), '#' comments, headers by their
// key in any case, and in a section words of at most 63 bytes each (a longer
// one goes on as the next word) with '\\' escaping the next byte.
Theme readAsPidgin(const std::string& bytes)
{
    Theme theme;
    bool inSection = false;
    for (std::size_t pos = 0; pos < bytes.size();) {
        // One past the next '\n', or past the last byte when no newline follows.
        std::size_t end = std::min(bytes.find('\n', pos), bytes.size() - 1) + 1;
        // At most 255 bytes per chunk, as fgets() leaves one byte of its 256 for the NUL. The rest
        // of a longer line is read as the next chunk.
        end = std::min(end, pos + 255);
        std::string line = bytes.substr(pos, end - pos);
        pos = end;
        // Checked before trimming, so only a '#' in the first byte makes a comment. This includes
        // a chunk that continues a longer line.
        if (line.front() == '#') {
            continue;
        }
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        const std::size_t start = line.find_first_not_of(" \t\v\f");
        if (start == std::string::npos) {
            continue;
        }
        line.erase(0, start);
        std::string lower = line;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        bool header = false;
        // Keys are checked on every line, inside the section too, and before the section test. A
        // picture line that starts with "icon=" would therefore become a header.
        for (const char* key : {"Name", "Description", "Icon", "Author"}) {
            std::string prefix = std::string(key) + '=';
            for (char& c : prefix) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            if (!header && lower.starts_with(prefix)) {
                theme.header[key] = line.substr(prefix.size());
                header = true;
            }
        }
        if (header) {
            continue;
        }
        // A '[' with a ']' anywhere after it opens a section; the section name is not checked.
        if (line.front() == '[' && line.find(']') != std::string::npos) {
            inSection = true;
            continue;
        }
        // Lines before any section that are not headers are ignored.
        if (!inSection) {
            continue;
        }
        std::vector<std::string> words;
        for (std::size_t i = 0; i < line.size();) {
            std::string word;
            // A word ends at white space or after 63 bytes. A 64-byte word is read as 63 bytes
            // plus a one-byte word.
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) &&
                   word.size() < 63) {
                // The byte after a backslash is taken as is, even white space. A backslash at the
                // end of the line stays literal.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    ++i;
                }
                word += line[i++];
            }
            words.push_back(word);
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) {
                ++i;
            }
        }
        // The line is nonempty after trimming, so there is always a first word. A later line for
        // the same file replaces the earlier one.
        theme.texts[words.front()] = std::vector(words.begin() + 1, words.end());
    }
    return theme;
}

TEST(PidginThemeTest, PidginReadsEveryWordAsWritten)
{
    // The longest shortcodes of the full chart, and names at the word limit.
    const std::string longest =
        "raised_hand_with_part_between_middle_and_ring_fingers_medium_light_skin_tone";
    // 61 bytes plus two colons is exactly 63, the longest word that fits; "over" is one byte
    // longer.
    const std::string fits(61, 'f');
    // 59 + 4 = 63 bytes, which fits. The "x" prefix makes 64, and that picture is left out
    // entirely.
    const std::string longFile = std::string(59, 'n') + ".png";
    const std::vector<PackEntry> pack = {
        entry("1faf8_1f3fc.png", "\U0001FAF8\U0001F3FC", {}, "", longest),
        entry("1f9d1_200d_1f91d_200d_1f9d1_1f3fb_1f3ff.png",
              "\U0001F9D1\U0001F3FB\u200D\U0001F91D\u200D\U0001F9D1\U0001F3FF", {}, "",
              "people_holding_hands_light_skin_tone_dark_skin_tone"),
        entry("fits.png", "1", {}, "", fits),
        entry("over.png", "2", {}, "", fits + "o"),
        entry(longFile, "3", {}, "", ""),
        entry("x" + longFile, "4", {}, "", ""),
        entry("wide.png", std::string(64, 'w'), {}, "", ""),
    };
    const std::string theme = renderPidginTheme(pack, sampleMeta(), true);
    const Theme written = readTheme(theme);
    // Pidgin must read the same files and texts that the strict reader does.
    EXPECT_EQ(readAsPidgin(theme).texts, written.texts);
    const TextsByFile expected = {
        {"1faf8_1f3fc.png", {"\U0001FAF8\U0001F3FC"}},
        {"1f9d1_200d_1f91d_200d_1f9d1_1f3fb_1f3ff.png",
         {"\U0001F9D1\U0001F3FB\u200D\U0001F91D\u200D\U0001F9D1\U0001F3FF",
          ":people_holding_hands_light_skin_tone_dark_skin_tone:"}},
        {"fits.png", {"1", ':' + fits + ':'}},
        {"over.png", {"2"}},
        {longFile, {"3"}},
    };
    EXPECT_EQ(written.texts, expected);

    // Header values are cut to their line, on a character boundary.
    PackMeta meta = sampleMeta();
    // "Name=" plus 248 'a' and one é is 255 bytes, a full readAsPidgin chunk. The second é does
    // not fit and is dropped whole, not split between its two bytes.
    meta.name = std::string(248, 'a') + "\u00E9\u00E9";
    const std::string cut = renderPidginTheme(pack, meta, false);
    EXPECT_EQ(readAsPidgin(cut).header, readTheme(cut).header);
    EXPECT_EQ(readTheme(cut).header.at("Name"), std::string(248, 'a') + "\u00E9");
}

TEST(PidginThemeTest, HeaderNamesThePackAndKeepsOutMarkup)
{
    const struct {
        int size;
        bool withoutSkinTones;
        std::string name;
        std::string author;
        std::string expectedName;
        std::string expectedAuthor;
    } cases[] = {
        {0, false, "", "", "Goog, UCS-2", "Pictorel"},
        {32, false, "", "", "Goog 32 px, UCS-2", "Pictorel"},
        {0, true, "", "", "Goog, UCS-2, no skin tones", "Pictorel"},
        {72, true, "", "", "Goog 72 px, UCS-2, no skin tones", "Pictorel"},
        {32, false, "Tom & Jerry <3>", "A&B <a@b>", "Tom + Jerry (3)", "A+B (a@b)"},
    };
    for (const auto& c : cases) {
        PackMeta meta;
        meta.columnTitle = "Goog";
        meta.pictureSize = c.size;
        meta.withoutSkinTones = c.withoutSkinTones;
        meta.name = c.name;
        meta.author = c.author;
        // Goes through the general index-file entry point with the Pidgin format.
        const Theme theme = readTheme(renderIndexFile(
            PackFormat::Pidgin,
            {entry("a&b.png", "1", {}, "", ""), entry("b.png", "2", {}, "", "")}, meta, false));
        const std::map<std::string, std::string> header = {
            {"Name", c.expectedName},
            {"Description",
             c.expectedName + ": Emoji-Bilder aus Unicodes Emoji-Tabelle, erstellt mit Pictorel"},
            {"Icon", "b.png"},
            {"Author", c.expectedAuthor},
        };
        EXPECT_EQ(theme.header, header) << c.expectedName;
    }
}

TEST(PidginThemeTest, PickerShowsWhatFitsTheScreenWithoutSkinToneVariants)
{
    // A square of 600 px: 17 x 17 buttons of 24 + 10 px; 7 x 7 of the chart's 72 px.
    const struct {
        int size;
        std::size_t shown;
    } cases[] = {{24, 289}, {16, 529}, {32, 196}, {0, 49}};
    for (const auto& c : cases) {
        EXPECT_EQ(pidginPickerLimit(c.size), c.shown) << c.size;
        // A skin-tone variant listed first; it is hidden and does not count toward the limit.
        std::vector<PackEntry> pack = {entry("1f44b_1f3fb.png", "t", {0x1F44B, 0x1F3FB}, "", "")};
        // Three pictures past the limit, so exactly three should be hidden for exceeding it.
        for (std::size_t i = 0; i < c.shown + 3; ++i) {
            pack.push_back(entry(std::to_string(i) + ".png", "x" + std::to_string(i),
                                 {static_cast<char32_t>(0x1F600 + i)}, "", ""));
        }
        PackMeta meta = sampleMeta();
        meta.pictureSize = c.size;
        const Theme theme = readTheme(renderPidginTheme(pack, meta, false));
        // Every picture keeps its text; the variant and those past the limit are hidden.
        EXPECT_EQ(theme.texts.size(), pack.size());
        std::set<std::string> hidden = {"1f44b_1f3fb.png"};
        // Pictures 0 to shown - 1 stay visible, which shows the variant did not use up a place.
        for (std::size_t i = c.shown; i < c.shown + 3; ++i) {
            hidden.insert(std::to_string(i) + ".png");
        }
        EXPECT_EQ(theme.hidden, hidden) << c.size;
    }
}

TEST(PidginThemeTest, IconIsAChatSizedCopyOfTheGrinningFace)
{
    // A 72 x 72 picture filled with gray, whose PNG stands for 1f600.png.
    RgbaImage image{72, 72, std::vector<std::uint8_t>(72 * 72 * 4, 0x80)};
    std::vector<std::uint8_t> png;
    ASSERT_EQ(encodePng(image, png), PictureFailure::None);
    const PackMeta meta = sampleMeta();

    std::vector<PackEntry> pack = samplePack();
    // Takes the name icon.png, so the written icon must choose another name, icon_2.png.
    pack.push_back(entry("icon.png", "x", {}, "", ""));
    EXPECT_TRUE(carriesPicture({PackFormat::Pidgin}, pack[0], false));
    EXPECT_FALSE(carriesPicture({PackFormat::Pidgin}, pack[1], false));
    const std::vector<IndexFile> files =
        renderIndexFiles(PackFormat::Pidgin, pack, meta, false, {{"1f600.png", png}});
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "theme");
    EXPECT_EQ(readTheme(files[0].bytes).header.at("Icon"), "icon_2.png");
    EXPECT_EQ(files[1].name, "icon_2.png");
    RgbaImage icon;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(files[1].bytes.data());
    ASSERT_EQ(decodePicture({bytes, files[1].bytes.size()}, icon), PictureFailure::None);
    // The icon is scaled to pidginIconSize on both sides.
    EXPECT_EQ(PixelSize(icon.width, icon.height), PixelSize(pidginIconSize, pidginIconSize));

    // Without the picture, the theme names the first picture.
    const std::vector<IndexFile> without =
        renderIndexFiles(PackFormat::Pidgin, pack, meta, false, {{"2764.png", png}});
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(readTheme(without[0].bytes).header.at("Icon"), "1f600.png");
}

}  // namespace
}  // namespace pictorel
