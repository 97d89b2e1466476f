/*
 * Tests for the pack formats: parsing a comma-separated format list into a set, each format's name
 * and index file name, the aliases an entry gets, the emoticons alias lines, how renderIndexFile
 * hands each format to its own renderer, the metadata withDefaults fills in, and the creation
 * date. The cases build on samplePack and sampleMeta from PackSamples.h. The date test changes the
 * process environment and puts SOURCE_DATE_EPOCH back as it found it.
 */
#include "pack/PackFormats.h"

#include <gtest/gtest.h>

#include "pack/formats/AdiumPlist.h"
#include "pack/formats/EmojiJson.h"
#include "pack/formats/EmoticonsFile.h"
#include "pack/formats/PidginTheme.h"
#include "pack/formats/PsiIcondef.h"
#include "tests/pack/PackSamples.h"
#include "tests/support/TestSystem.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

TEST(PackFormatsTest, ParsesFormatLists)
{
    EXPECT_EQ(parsePackFormats("emoticons"), PackFormatSet{PackFormat::Emoticons});
    // Spaces around a name are dropped (" pidgin", "psi "), the second "json" adds nothing, and
    // the expected set need not follow the list's order.
    EXPECT_EQ(parsePackFormats("json, pidgin,psi ,adium,mattermost,emoticons,json"),
              (PackFormatSet{PackFormat::Emoticons, PackFormat::Pidgin, PackFormat::Psi,
                             PackFormat::Adium, PackFormat::Mattermost, PackFormat::Json}));

    // Each rejected list and the name its error must carry: case counts ("Pidgin"), an empty list
    // or an empty item reports an empty name, and only the first unknown item is named ("txt", not
    // "xml").
    const struct {
        const char* list;
        const char* unknown;
    } errors[] = {
        {"emoticons,pigdin", "pigdin"},
        {"Pidgin", "Pidgin"},
        {"", ""},
        {"psi,,json", ""},
        {"json,", ""},
        {"txt,xml", "txt"},
    };
    for (const auto& e : errors) {
        try {
            parsePackFormats(e.list);
            // Reached only if parsing returned normally; any other exception type leaves the try
            // and fails the test through gtest.
            ADD_FAILURE() << e.list << " was accepted";
        } catch (const UnknownFormatError& error) {
            EXPECT_EQ(error.name(), e.unknown) << e.list;
            // The message must quote the name between U+201E and U+201C, so an empty name still
            // shows up as an empty pair of marks.
            EXPECT_NE(std::string(error.what()).find(std::string("\u201E") + e.unknown + "\u201C"),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST(PackFormatsTest, NamesEveryFormatAndItsFile)
{
    const struct {
        PackFormat format;
        const char* name;
        const char* file;
    } formats[] = {
        {PackFormat::Emoticons, "emoticons", "emoticons.txt"},
        {PackFormat::Pidgin, "pidgin", "theme"},
        {PackFormat::Psi, "psi", "icondef.xml"},
        {PackFormat::Adium, "adium", "Emoticons.plist"},
        {PackFormat::Mattermost, "mattermost", "mattermost.zip"},
        {PackFormat::Json, "json", "emoji.json"},
        {PackFormat::Html, "html", "index.html"},
    };
    // Each name must also parse back to a set holding its format alone.
    for (const auto& f : formats) {
        EXPECT_EQ(indexFileName(f.format), f.file);
        EXPECT_EQ(parsePackFormats(f.name), PackFormatSet{f.format});
    }
}

TEST(PackFormatsTest, AliasesAreTheShortcodeAndTheTextWithoutFe0f)
{
    const struct {
        PackEntry entry;
        std::vector<std::string> aliases;
    } cases[] = {
        {entry("1f600.png", "\U0001F600", {}, "grinning face", "grinning_face"),
         {":grinning_face:"}},
        {entry("a.png", "#\uFE0F\u20E3", {}, "keycap: #", "keycap"), {":keycap:", "#\u20E3"}},
        {entry("b.png", "\U0001F3F3\uFE0F\u200D\U0001F308", {}, "", ""),
         {"\U0001F3F3\u200D\U0001F308"}},
        {entry("c.png", "\uFE0F\uFE0F", {}, "", ""), {}},
        {entry("d.png", "\u263A", {}, "", ""), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(aliasesFor(c.entry), c.aliases) << c.entry.fileName;
    }
}

TEST(PackFormatsTest, EmoticonsAliasLinesBindEachAliasOnce)
{
    // Lines come out in pack order, each ending in CRLF. 1f44b_1f3fb.png has no shortcode and no
    // U+FE0F, so it has no line.
    std::vector<PackEntry> pack = samplePack();
    // Its text without U+FE0F is the next picture's own text.
    pack.push_back(entry("2764_fe0f.png", "\u2764\uFE0F", {}, "red heart", "red_heart"));
    pack.push_back(entry("2764.png", "\u2764", {}, "", ""));
    // A file name twice: only its first entry counts.
    pack.push_back(entry("1f600.png", "\U0001F600", {}, "grinning face", "grinning_face_1f600"));
    // No alias may break the quoted value.
    pack.push_back(entry("quote.png", "\"\uFE0F", {}, "", ""));
    EXPECT_EQ(renderEmoticonsAliasLines(pack),
              "1f600.png = \":grinning_face:\"\r\n"
              "0023_fe0f_20e3.png = \":keycap:\"\r\n"
              "0023_fe0f_20e3.png = \"#\u20E3\"\r\n"
              "1f1e9_1f1ea.png = \":flag_germany:\"\r\n"
              "1fa85.png = \":pinata:\"\r\n"
              "2764_fe0f.png = \":red_heart:\"\r\n");
}

TEST(PackFormatsTest, RendersEachFormatByItsFileName)
{
    const std::vector<PackEntry> pack = samplePack();
    const PackMeta meta = sampleMeta();
    // renderIndexFile must return exactly what the format's own renderer returns for the same
    // pack, meta and flag.
    EXPECT_EQ(renderIndexFile(PackFormat::Pidgin, pack, meta, true),
              renderPidginTheme(pack, meta, true));
    EXPECT_EQ(renderIndexFile(PackFormat::Psi, pack, meta, false),
              renderPsiIcondef(pack, meta, false));
    EXPECT_EQ(renderIndexFile(PackFormat::Adium, pack, meta, true),
              renderAdiumPlist(pack, meta, true));
    EXPECT_EQ(renderIndexFile(PackFormat::Json, pack, meta, true),
              renderEmojiJson(pack, meta, true));
    // Emoticons is not rendered here; asking for it throws std::invalid_argument.
    EXPECT_THROW(renderIndexFile(PackFormat::Emoticons, pack, meta, true), std::invalid_argument);
}

TEST(PackFormatsTest, PacksLikelyToSitSideBySideHaveNamesOfTheirOwn)
{
    const struct {
        int size;
        bool ucs4;
        std::string chartVersion;
        bool aliases;
        bool oneOfSeveral;
        std::string name;
        std::string expectedName;
        std::string expectedVersion;
    } cases[] = {
        {24, true, "16.0", false, false, "", "Goog 24 px, UCS-4, Emoji 16.0", "16.0"},
        {24, false, "16.0", false, false, "", "Goog 24 px, UCS-2, Emoji 16.0", "16.0"},
        {24, true, "15.1", false, false, "", "Goog 24 px, UCS-4, Emoji 15.1", "15.1"},
        {24, true, "16.0", true, false, "", "Goog 24 px, UCS-4, Emoji 16.0, shortcodes", "16.0"},
        {0, true, "", false, false, "", "Goog, UCS-4", "2026-12-15"},
        // A given name stands alone, unless the command writes several packs.
        {24, true, "16.0", false, false, "Tom", "Tom", "16.0"},
        {32, true, "16.0", false, true, "Tom", "Tom (Goog 32 px, UCS-4, Emoji 16.0)", "16.0"},
    };
    // The built name is the column title, then "N px" if the size is non-zero, then UCS-4 or
    // UCS-2, then "Emoji" and the chart version if one is set, then "shortcodes" if aliases are
    // on. The version is the chart version, or the created date when there is none. A given name
    // is kept as it is, unless oneOfSeveral appends the built name in parentheses.
    for (const auto& c : cases) {
        PackMeta meta;
        meta.columnTitle = "Goog";
        meta.created = "2026-12-15";
        meta.pictureSize = c.size;
        meta.ucs4 = c.ucs4;
        meta.chartVersion = c.chartVersion;
        meta.aliases = c.aliases;
        meta.oneOfSeveral = c.oneOfSeveral;
        meta.name = c.name;
        const PackMeta filled = withDefaults(meta);
        EXPECT_EQ(filled.name, c.expectedName);
        EXPECT_EQ(filled.version, c.expectedVersion) << c.expectedName;
    }
}

TEST(PackFormatsTest, CreationDateIsTodayOrTheSourceDateEpoch)
{
    const char* saved = std::getenv("SOURCE_DATE_EPOCH");
    // A copy, since setting the variable later may overwrite the buffer getenv returned.
    const std::string restore = saved ? saved : "";
    pictorel::testing::unsetEnvironment("SOURCE_DATE_EPOCH");
    // Taken with the variable unset; this is the expected result for values that do not parse.
    const std::string today = todayIsoDate();
    EXPECT_EQ(today.size(), 10u);
    // Only the shape is checked: ten characters starting with "20".
    EXPECT_TRUE(today.starts_with("20")) << today;
    // 1700000000 seconds after the epoch falls on 2023-11-14 in UTC and 0 falls on 1970-01-01,
    // while "soon" and "" fall back to today.
    for (const auto& [epoch, date] : {std::pair{"1700000000", "2023-11-14"},
                                      {"0", "1970-01-01"},
                                      {"soon", today.c_str()},
                                      {"", today.c_str()}}) {
        pictorel::testing::setEnvironment("SOURCE_DATE_EPOCH", epoch);
        EXPECT_EQ(todayIsoDate(), date) << epoch;
    }
    // Runs even when a check above failed, because EXPECT does not end the test.
    if (saved) {
        pictorel::testing::setEnvironment("SOURCE_DATE_EPOCH", restore.c_str());
    } else {
        pictorel::testing::unsetEnvironment("SOURCE_DATE_EPOCH");
    }
}

}  // namespace
}  // namespace pictorel
