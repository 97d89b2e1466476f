/*
 * Tests the pack's text outputs: the emoji JSON list and the Mattermost import as JSONL and as a
 * ZIP, all rendered from the sample and hostile packs in PackSamples. The helpers readEmojiJson
 * and readMattermost parse an output and enforce its shape rules, exact key sets and no file or
 * name listed twice, so each test adds only the values it cares about. Naming tests trace how
 * Mattermost names are built from the column title and shortcode, cut to the name limit and
 * numbered on collisions, and check that numbering stays linear for many colliding names. The ZIP
 * is read back with Python's zipfile through a shell.
 */
#include <cstdio>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "pack/PackFormats.h"
#include "pack/formats/EmojiJson.h"
#include "pack/formats/MattermostImport.h"
#include "platform/Errors.h"
#include "platform/FileNames.h"
#include "tests/pack/PackSamples.h"
#include "tests/support/Scratch.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;
using nlohmann::json;
using namespace std::string_literals;

// Checks each entry's keys and that no file is listed twice.
json readEmojiJson(const std::string& bytes)
{
    const json list = json::parse(bytes);
    EXPECT_TRUE(list.is_array());
    std::set<std::string> files;
    const std::set<std::string> keys = {"file",    "text",  "codePoints", "shortName", "shortcode",
                                        "aliases", "group", "subgroup",   "column"};
    // Every entry must have exactly these nine keys, no more and no fewer, and no file name may
    // occur twice.
    for (const json& item : list) {
        std::set<std::string> itemKeys;
        for (const auto& [key, value] : item.items()) {
            itemKeys.insert(key);
        }
        EXPECT_EQ(itemKeys, keys);
        EXPECT_TRUE(files.insert(item.at("file").get<std::string>()).second) << item.at("file");
    }
    return list;
}

TEST(EmojiJsonTest, DescribesEveryPicture)
{
    // The last argument fills the aliases; the same pack rendered with false below must give empty
    // alias arrays everywhere.
    const json list = readEmojiJson(renderEmojiJson(samplePack(), sampleMeta(), true));
    const TextsByFile texts = sampleTexts(true);
    ASSERT_EQ(list.size(), texts.size());
    for (const json& item : list) {
        // sampleTexts maps each file to its text followed by its aliases, so front() is the text
        // and the rest are aliases.
        const std::vector<std::string>& expected = texts.at(item.at("file").get<std::string>());
        EXPECT_EQ(item.at("text"), expected.front());
        EXPECT_EQ(item.at("aliases").get<std::vector<std::string>>(),
                  std::vector(expected.begin() + 1, expected.end()));
        EXPECT_EQ(item.at("column"), "Goog");
    }
    EXPECT_EQ(list[0],
              json::parse(R"({"file":"1f600.png","text":"\ud83d\ude00","codePoints":["1F600"],
                  "shortName":"grinning face","shortcode":"grinning_face",
                  "aliases":[":grinning_face:"],"group":"Smileys & Emotion",
                  "subgroup":"face-smiling","column":"Goog"})"));
    // Code points are upper-case hex padded to four digits, as "0023" and "0000" show.
    EXPECT_EQ(list[1].at("codePoints"), json::parse(R"(["0023","FE0F","20E3"])"));
    EXPECT_EQ(list[3].at("shortName"), "pi\u00F1ata");
    // These fields are expected as JSON null, not as empty strings.
    EXPECT_EQ(list[4].at("shortName"), nullptr);
    EXPECT_EQ(list[4].at("shortcode"), nullptr);
    EXPECT_EQ(list[4].at("subgroup"), "hand-fingers-open");

    const json plain = readEmojiJson(renderEmojiJson(samplePack(), sampleMeta(), false));
    ASSERT_EQ(plain.size(), list.size());
    for (const json& item : plain) {
        EXPECT_EQ(item.at("aliases"), json::array());
    }
    // An empty pack still renders a valid array with a trailing newline.
    EXPECT_EQ(renderEmojiJson({}, sampleMeta(), true), "[]\n");
}

TEST(EmojiJsonTest, HostileTextsSurvive)
{
    std::vector<PackEntry> pack = hostilePack();
    // Adds a text full of JSON escapes, control characters and U+2028, code points at the top and
    // bottom of the range, and invalid bytes in the name and subgroup.
    pack.push_back(entry("strings.png", "\"\\/\0\x1F\b\f\n\r\t\x7F\u2028"s, {0x10FFFF, 0},
                         "bad \xFF name", "", "g\x01", "s\xC3"));
    PackMeta meta = sampleMeta();
    // Quotes and backslashes in the column title must round-trip through the JSON unchanged.
    meta.columnTitle = "\"Tw\\tr\"";
    const json list = readEmojiJson(renderEmojiJson(pack, meta, true));
    std::map<std::string, json> byFile;
    for (const json& item : list) {
        byFile[item.at("file").get<std::string>()] = item;
        EXPECT_EQ(item.at("column"), "\"Tw\\tr\"");
    }
    // Only the picture whose text is not UTF-8 is left out.
    EXPECT_EQ(byFile.size(), pack.size() - 1);
    EXPECT_EQ(byFile.count("bad-utf8.png"), 0u);
    for (const PackEntry& item : pack) {
        if (item.fileName != "bad-utf8.png") {
            EXPECT_EQ(byFile.at(item.fileName).at("text"), item.text) << item.fileName;
        }
    }
    const json& strings = byFile.at("strings.png");
    EXPECT_EQ(strings.at("codePoints"), json::parse(R"(["10FFFF","0000"])"));
    // Invalid bytes in these fields become U+FFFD instead of dropping the entry, while a control
    // character in the group is kept as it is.
    EXPECT_EQ(strings.at("shortName"), "bad \uFFFD name");
    EXPECT_EQ(strings.at("group"), "g\x01");
    EXPECT_EQ(strings.at("subgroup"), "s\uFFFD");
    EXPECT_EQ(byFile.at("markup.png").at("aliases"), json::parse(R"([":a_b_c:"])"));
}

// Reads the import line by line: the version first, then emoji only, each
// with a name Mattermost takes.
std::vector<json> readMattermost(const std::string& bytes)
{
    std::vector<json> emoji;
    std::istringstream in(bytes);
    std::string line;
    // The first line must be the version record; every line after it is checked as an emoji
    // record.
    EXPECT_TRUE(std::getline(in, line));
    EXPECT_EQ(json::parse(line), json::parse(R"({"type":"version","version":1})"));
    std::set<std::string> names;
    std::set<std::string> images;
    while (std::getline(in, line)) {
        const json item = json::parse(line);
        EXPECT_EQ(item.at("type"), "emoji");
        // Each record holds only "type" and "emoji", and the emoji only "name" and "image".
        EXPECT_EQ(item.size(), 2u);
        const json& body = item.at("emoji");
        EXPECT_EQ(body.size(), 2u);
        const std::string name = body.at("name");
        // A name is 1 to 64 characters of lower-case letters, digits, underscore and hyphen.
        EXPECT_TRUE(!name.empty() && name.size() <= 64 &&
                    name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") ==
                        std::string::npos)
            << name;
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        // Names and image files must each be unique across the whole import.
        EXPECT_TRUE(images.insert(body.at("image").get<std::string>()).second) << body.at("image");
        emoji.push_back(body);
    }
    return emoji;
}

TEST(MattermostImportTest, NamesEveryPictureOnceByColumnAndShortcode)
{
    std::vector<PackEntry> pack = samplePack();
    const std::string longName(70, 'x');
    pack.push_back(entry("long1.png", "1", {}, "long", longName));
    pack.push_back(entry("long2.png", "2", {}, "long", longName + "_y"));
    // A second picture under an existing file name is not in the expected list, so it is left out.
    pack.push_back(entry("1f600.png", "\U0001F600", {}, "grinning face", "grinning_face_1f600"));
    pack.push_back(entry("grin.png", "3", {}, "grinning face", "grinning_face"));
    PackMeta meta = sampleMeta();
    // The title becomes the prefix "samsung_": lower-cased, with the accent dropped.
    meta.columnTitle = "Sams\u00FCng";

    const std::vector<json> emoji = readMattermost(renderMattermostImport(pack, meta));
    // "samsung_" is 8 characters, so 56 of the 70 x's fit the 64-character limit.
    const std::string cut = "samsung_" + std::string(64 - 8, 'x');
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"samsung_grinning_face", "1f600.png"},
        {"samsung_keycap", "0023_fe0f_20e3.png"},
        {"samsung_flag_germany", "1f1e9_1f1ea.png"},
        {"samsung_pinata", "1fa85.png"},
        // Without a shortcode, the file name's stem names the picture.
        {"samsung_1f44b_1f3fb", "1f44b_1f3fb.png"},
        {cut, "long1.png"},
        {cut.substr(0, 62) + "_2", "long2.png"},
        {"samsung_grinning_face_2", "grin.png"},
    };
    ASSERT_EQ(emoji.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(emoji[i].at("name"), expected[i].first);
        // Mattermost finds each image under the import ZIP's "data/".
        EXPECT_EQ(emoji[i].at("image"), expected[i].second);
    }
}

TEST(MattermostImportTest, HostileFileNamesSurvive)
{
    PackMeta meta = sampleMeta();
    meta.columnTitle = "\u2603";
    std::set<std::string> images;
    for (const json& item : readMattermost(renderMattermostImport(hostilePack(), meta))) {
        // A title made only of a snowman gives no usable letters, so names start with "emoji_".
        EXPECT_EQ(item.at("name").get<std::string>().rfind("emoji_", 0), 0u) << item.at("name");
        images.insert(item.at("image").get<std::string>());
    }
    std::set<std::string> expected;
    for (const PackEntry& item : hostilePack()) {
        // mattermostTakes decides which file names may appear as images; the others are expected
        // to be absent.
        if (mattermostTakes(item.fileName)) {
            expected.insert(item.fileName);
        }
    }
    EXPECT_EQ(images, expected);
    EXPECT_FALSE(mattermostTakes("control\x02.png"));
}

TEST(MattermostImportTest, LongNamesKeepTheirSkinTonesAndCountOnPerName)
{
    // With "goog_", hand plus "_medium_light_skin_tone" is 81 characters; dropping
    // "_and_ring_fingers" gives exactly 64, and the other tones drop the same words.
    const std::string hand = "raised_hand_with_part_between_middle_and_ring_fingers";
    const std::string kiss = "kiss_woman_woman_with_a_very_long_made_up_name_for_testing";
    const std::vector<PackEntry> pack = {
        entry("a.png", "1", {}, "", hand + "_medium_light_skin_tone"),
        entry("b.png", "2", {}, "", hand + "_medium_skin_tone"),
        entry("c.png", "3", {}, "", hand + "_medium_dark_skin_tone"),
        entry("d.png", "4", {}, "", kiss + "_light_skin_tone_dark_skin_tone"),
        entry("e.png", "5", {}, "", kiss + "_light_skin_tone_dark_skin_tone_x"),
        entry("f.png", "6", {}, "", "x"),
        entry("g.png", "7", {}, "", "x"),
        entry("h.png", "8", {}, "", "x"),
        entry("i.png", "9", {}, "", "x_2"),
    };
    PackMeta meta = sampleMeta();
    // The tone variants of one emoji lose the same words, between words.
    const std::vector<std::string> expected = {
        "goog_raised_hand_with_part_between_middle_medium_light_skin_tone",
        "goog_raised_hand_with_part_between_middle_medium_skin_tone",
        "goog_raised_hand_with_part_between_middle_medium_dark_skin_tone",
        "goog_kiss_woman_light_skin_tone_dark_skin_tone",
        "goog_kiss_woman_light_skin_tone_dark_skin_tone_x",
        "goog_x",
        "goog_x_2",
        "goog_x_3",
        // Its own name was taken by the counter; it counts on from there.
        "goog_x_2_2",
    };
    std::vector<std::string> names;
    for (const json& item : readMattermost(renderMattermostImport(pack, meta))) {
        names.push_back(item.at("name"));
    }
    EXPECT_EQ(names, expected);
}

TEST(MattermostImportTest, NamesSharingTheirFirst61CharactersAreNamedInLinearTime)
{
    // Groups of two pictures whose names differ from the 62nd character on:
    // every group's numbered names share one stem. Four times the pictures
    // may cost at most six times the names looked at (not sixteen).
    const auto tried = [](std::size_t groups) {
        std::vector<PackEntry> pack;
        for (std::size_t g = 0; g < groups; ++g) {
            constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
            const std::string group = {digits[g / 36 / 36 % 36], digits[g / 36 % 36],
                                       digits[g % 36]};
            for (int i = 0; i < 2; ++i) {
                pack.push_back(entry(group + std::to_string(i) + ".png", "x", {}, "",
                                     std::string(56, 'x') + group + "y" + std::to_string(i)));
            }
        }
        std::size_t count = 0;
        // The count argument receives how many candidate names were looked at, which is what the
        // linearity check compares.
        const auto named = mattermostEmojiNames(pack, "Goog", &count);
        std::set<std::string> distinct;
        for (const auto& [picture, name] : named) {
            EXPECT_LE(name.size(), mattermostNameLimit);
            distinct.insert(name);
        }
        EXPECT_EQ(distinct.size(), pack.size());
        return count;
    };
    const std::size_t small = tried(500);
    const std::size_t large = tried(2000);
    EXPECT_LE(large, 6 * small) << small << " names looked at for 1,000 pictures, " << large
                                << " for 4,000";
}

TEST(MattermostImportTest, ManyNamesCutToOneCountOnFromTheLastNumber)
{
    // Shortcodes equal in their first 64 characters are all cut to one name:
    // each picture after the first takes the next number rather than
    // counting up from 2 again, which took minutes for these.
    constexpr std::size_t count = 30000;
    const std::string longCode(70, 'x');
    std::vector<PackEntry> pack;
    for (std::size_t i = 0; i < count; ++i) {
        pack.push_back(entry("e" + std::to_string(i) + ".png", "x", {}, "",
                             longCode + "_" + std::to_string(i)));
    }
    const auto named = mattermostEmojiNames(pack, "Goog");
    ASSERT_EQ(named.size(), count);
    const std::string cut = "goog_" + longCode;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string suffix = i == 0 ? "" : "_" + std::to_string(i + 1);
        const std::string expected = cut.substr(0, mattermostNameLimit - suffix.size()) + suffix;
        // Reports only the first wrong name, so one fault cannot flood the output with 30,000
        // failures.
        if (named[i].second != expected && wrong++ == 0) {
            ADD_FAILURE() << "picture " << i << ": " << named[i].second << ", not " << expected;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// What the shell command writes to its standard output.
std::string commandOutput(const std::string& command)
{
    // Reads the pipe until end of file; a nonzero exit status from the command fails the test.
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("popen");
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

TEST(MattermostImportTest, ZipHoldsTheImportAtItsRootAndEveryPictureOnceUnderData)
{
    Scratch scratch;
    std::vector<PackEntry> pack = samplePack();
    // The first entry is listed twice while each picture exists once; the archive must still hold
    // every picture only once.
    pack.push_back(pack.front());
    PackPictures pictures;
    for (const PackEntry& item : samplePack()) {
        // Each picture's bytes are "picture " plus its name, so the size read back from the
        // archive identifies its content length.
        const std::string bytes = "picture " + item.fileName;
        pictures[item.fileName].assign(bytes.begin(), bytes.end());
    }
    const PackMeta meta = sampleMeta();
    std::string bytes;
    ASSERT_NO_THROW(bytes = renderMattermostZip(pack, meta, pictures));
    const fs::path zip = scratch.write("mattermost.zip", bytes);

    // A picture that is not there is an error, not a broken archive.
    pictures.erase("1fa85.png");
    // With one picture gone, rendering must throw instead of writing an archive that lacks it.
    EXPECT_THROW(renderMattermostZip(pack, meta, pictures), PictorelError);

    // Placed after the error check so that check still runs on Windows.
    PICTOREL_SKIP_ON_WINDOWS("the archive is read back by Python's zipfile through a POSIX shell");

    // Python's own ZIP reader lists the archive and gives the JSONL back.
    const std::string listing = commandOutput(
        "python3 -c 'import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist(): print(i.filename, len(z.read(i)))\n"
        "sys.stdout.write(z.read(\"import.jsonl\").decode())' " +
        zip.string());
    std::istringstream in(listing);
    std::map<std::string, std::size_t> sizes;
    std::string line;
    // The script prints "name size" for each archive entry and then the JSONL; the first line
    // starting with "{" ends the listing, and rfind takes the size after the last space.
    while (std::getline(in, line) && !line.starts_with('{')) {
        const std::size_t space = line.rfind(' ');
        EXPECT_TRUE(sizes.emplace(line.substr(0, space), std::stoul(line.substr(space + 1))).second)
            << line;
    }
    // The line that stopped the loop is the first JSONL line, so it starts the collected text.
    std::string jsonl = line + '\n';
    while (std::getline(in, line)) {
        jsonl += line + '\n';
    }
    EXPECT_EQ(jsonl, renderMattermostImport(pack, meta));
    // One entry per sample picture plus import.jsonl; the duplicate pack entry adds no file.
    EXPECT_EQ(sizes.size(), samplePack().size() + 1);
    EXPECT_TRUE(sizes.contains("import.jsonl"));
    for (const json& item : readMattermost(jsonl)) {
        const std::string image = item.at("image");
        // Each listed image is stored under "data/" with the size of its "picture " bytes.
        ASSERT_TRUE(sizes.contains("data/" + image)) << image;
        EXPECT_EQ(sizes.at("data/" + image), ("picture " + image).size());
    }
}

}  // namespace
}  // namespace pictorel
