/*
 * Renders sample and hostile emoji packs into two XML index formats and parses them back: an
 * icondef with a meta block and one icon element per picture, and a plist whose Emoticons
 * dictionary maps each picture file to its texts and name. readIcondef and readAdiumTexts turn
 * each parsed document into a map from file name to texts, checking the expected element shape as
 * they walk it. The hostile cases show that markup characters survive as text, that characters XML
 * 1.0 cannot hold are dropped, and that bytes which are not UTF-8 are dropped or replaced. A file
 * listed twice yields one entry in both formats.
 */
#include <gtest/gtest.h>

#include "pack/PackFormats.h"
#include "pack/formats/AdiumPlist.h"
#include "pack/formats/PsiIcondef.h"
#include "tests/pack/PackSamples.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

// meta maps each meta field's tag to its text; texts maps each icon's picture file to the texts
// listed for it.
struct Icondef {
    std::map<std::string, std::string> meta;
    TextsByFile texts;
};

// Expects icondef as the root with meta as its first child; every later child must be an icon
// holding text elements and exactly one PNG object, whose text is the file name used as key.
Icondef readIcondef(const std::string& bytes)
{
    const XmlDoc doc = parseXml(bytes);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    EXPECT_EQ(tagOf(root), "icondef");
    Icondef icondef;
    const std::vector<xmlNode*> children = childElements(root);
    EXPECT_FALSE(children.empty());
    EXPECT_EQ(tagOf(children.front()), "meta");
    for (const xmlNode* field : childElements(children.front())) {
        icondef.meta[tagOf(field)] = textOf(field);
    }
    // Starts at 1 to skip the meta element read above.
    for (std::size_t i = 1; i < children.size(); ++i) {
        EXPECT_EQ(tagOf(children[i]), "icon");
        std::vector<std::string> texts;
        std::vector<std::string> objects;
        for (const xmlNode* part : childElements(children[i])) {
            if (tagOf(part) == "text") {
                texts.push_back(textOf(part));
            } else {
                EXPECT_EQ(tagOf(part), "object");
                EXPECT_EQ(attributeOf(part, "mime"), "image/png");
                objects.push_back(textOf(part));
            }
        }
        EXPECT_EQ(objects.size(), 1u);
        EXPECT_FALSE(texts.empty());
        if (!objects.empty()) {
            // emplace refuses a file already present, so a picture listed under two icons is
            // reported instead of silently merged.
            EXPECT_TRUE(icondef.texts.emplace(objects.front(), texts).second)
                << objects.front() << " twice";
        }
    }
    return icondef;
}

// The plist's Emoticons as texts by file; checks the set version and that
// every picture is named.
TextsByFile readAdiumTexts(const std::string& bytes, std::map<std::string, std::string>* names)
{
    // The doctype is checked in the raw bytes before the document is parsed.
    EXPECT_NE(bytes.find("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\""),
              std::string::npos);
    const XmlDoc doc = parseXml(bytes);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    EXPECT_EQ(tagOf(root), "plist");
    EXPECT_EQ(attributeOf(root, "version"), "1.0");
    const std::vector<xmlNode*> top = childElements(root);
    EXPECT_EQ(top.size(), 1u);
    // The single child of plist is read as JSON in document order, so Emoticons can be walked as
    // an object keyed by file name.
    const nlohmann::ordered_json plist = plistValue(top.at(0));
    EXPECT_EQ(plist.at("AdiumSetVersion"), 1);
    TextsByFile texts;
    for (const auto& [file, emoticon] : plist.at("Emoticons").items()) {
        // Each emoticon must hold exactly two entries, Equivalents and Name; Name is read only
        // when the caller asks for names.
        EXPECT_EQ(emoticon.size(), 2u);
        texts[file] = emoticon.at("Equivalents").get<std::vector<std::string>>();
        EXPECT_FALSE(texts[file].empty());
        if (names) {
            (*names)[file] = emoticon.at("Name").get<std::string>();
        }
    }
    return texts;
}

// Read back, the hostile pack keeps every text XML can hold exactly; those
// with characters XML 1.0 forbids or bytes that are not UTF-8 are gone.
const TextsByFile HostileXmlTexts = {
    {"markup.png", {"<&>\"'", ":a_b_c:"}},
    {"white space.png", {"a b"}},
    {"tab.png", {"a\tb"}},
    {"lines.png", {"x\r\ny\rz\n"}},
    {"backslash.png", {"a\\b/"}},
    {"delete.png", {"\x7F\u0085"}},
    {"a&b<c>'d\".png", {"\U0001F600", ":grinning_face:"}},
};

PackMeta hostileMeta()
{
    PackMeta meta = sampleMeta();
    // Markup characters, control bytes and other characters XML 1.0 forbids, then a tab and line
    // ends that it allows.
    meta.name = "<&>\"' \x01\x1F\xEF\xBF\xBE\tend\r\n";
    meta.author = "Jane Doe <jane@example.org>";
    // A lone byte that is not valid UTF-8.
    meta.description = "bad \xFF byte";
    return meta;
}

TEST(PsiIcondefTest, ListsEveryPictureWithItsTexts)
{
    // Both with and without aliases, the texts read back must equal the sample's texts for that
    // setting.
    for (const bool withAliases : {false, true}) {
        const Icondef icondef =
            readIcondef(renderPsiIcondef(samplePack(), sampleMeta(), withAliases));
        EXPECT_EQ(icondef.texts, sampleTexts(withAliases));
        const std::map<std::string, std::string> meta = {
            {"name", "Noto Emoji"},
            {"version", "1.0"},
            {"description", "Pictures of the \"Goog\" column"},
            {"author", "Pictorel"},
            {"creation", "2025-01-31"},
        };
        EXPECT_EQ(icondef.meta, meta);
    }
}

TEST(PsiIcondefTest, MetaFieldsAreFilledOrLeftOut)
{
    // Only the column title, picture size and date are set, so every other field read back is
    // derived from these three.
    PackMeta meta;
    meta.columnTitle = "Appl";
    meta.pictureSize = 24;
    meta.created = "2026-12-15";
    const std::map<std::string, std::string> filled = {
        {"name", "Appl 24 px, UCS-2"},
        {"description",
         "Appl 24 px, UCS-2: Emoji-Bilder aus Unicodes Emoji-Tabelle, erstellt mit Pictorel"},
        {"author", "Pictorel"},
        // Psi shows a "Version" row whether or not the set has one.
        {"version", "2026-12-15"},
        {"creation", "2026-12-15"},
    };
    // Through renderIndexFile, the empty fields get defaults: the name and description are built
    // from the title and size, and the version repeats the date.
    EXPECT_EQ(readIcondef(renderIndexFile(PackFormat::Psi, samplePack(), meta, false)).meta,
              filled);
    // Given directly, fields with nothing XML can hold are not written.
    meta.author = "\x01\x02";
    // Called directly, no defaults are filled in, and an author made only of control bytes is left
    // out entirely, so creation alone remains.
    EXPECT_EQ(readIcondef(renderPsiIcondef(samplePack(), meta, false)).meta,
              (std::map<std::string, std::string>{{"creation", "2026-12-15"}}));
}

TEST(PsiIcondefTest, HostileTextsSurviveOrAreLeftOut)
{
    const std::string bytes = renderPsiIcondef(hostilePack(), hostileMeta(), true);
    const Icondef icondef = readIcondef(bytes);
    EXPECT_EQ(icondef.texts, HostileXmlTexts);
    // A WORD JOINER after '<' and '&': Psi's details read no markup into them.
    EXPECT_EQ(icondef.meta.at("name"), "<\u2060&\u2060>\"' \tend\r\n");
    EXPECT_EQ(icondef.meta.at("author"), "Jane Doe <jane@example.org>");
    // The byte that is not UTF-8 becomes U+FFFD, while the control bytes in the name are removed
    // without a trace.
    EXPECT_EQ(icondef.meta.at("description"), "bad \uFFFD byte");
}

TEST(AdiumPlistTest, ListsEveryPictureWithItsTextsAndName)
{
    for (const bool withAliases : {false, true}) {
        std::map<std::string, std::string> names;
        // names is filled from each emoticon's Name entry while its texts are compared with the
        // sample.
        EXPECT_EQ(readAdiumTexts(renderAdiumPlist(samplePack(), sampleMeta(), withAliases), &names),
                  sampleTexts(withAliases));
        const std::map<std::string, std::string> expectedNames = {
            {"1f600.png", "grinning face"},
            {"0023_fe0f_20e3.png", "keycap: #"},
            {"1f1e9_1f1ea.png", "flag: Germany"},
            {"1fa85.png", "pi\u00F1ata"},
            // Without a short name, the picture is named by its text.
            {"1f44b_1f3fb.png", "\U0001F44B\U0001F3FB"},
        };
        EXPECT_EQ(names, expectedNames);
    }
}

TEST(AdiumPlistTest, HostileTextsSurviveOrAreLeftOut)
{
    std::vector<PackEntry> pack = hostilePack();
    // The added entry's name mixes markup, a control byte and an invalid byte, and its short name
    // adds the alias ":named:" after the picture's text.
    pack.push_back(entry("named.png", "\U0001F642", {}, "<&> \x02\xFF", "named"));
    TextsByFile expected = HostileXmlTexts;
    expected["named.png"] = {"\U0001F642", ":named:"};
    std::map<std::string, std::string> names;
    EXPECT_EQ(readAdiumTexts(renderAdiumPlist(pack, hostileMeta(), true), &names), expected);
    // Markup in a name comes back as literal characters.
    EXPECT_EQ(names.at("markup.png"), "a <b> & \"c\"");
    // The control byte is dropped and the invalid byte becomes U+FFFD, as in the meta fields.
    EXPECT_EQ(names.at("named.png"), "<&> \uFFFD");
    EXPECT_EQ(names.at("tab.png"), "a\tb");
}

TEST(AdiumPlistTest, RepeatedFileNamesAreOneKey)
{
    std::vector<PackEntry> pack = samplePack();
    // A second entry for 1f600.png with another short name; both formats still read back exactly
    // the sample's texts, so the repeat adds no key and no alias.
    pack.push_back(entry("1f600.png", "\U0001F600", {}, "grinning face", "grinning_face_1f600"));
    EXPECT_EQ(readAdiumTexts(renderAdiumPlist(pack, sampleMeta(), true), nullptr),
              sampleTexts(true));
    EXPECT_EQ(readIcondef(renderPsiIcondef(pack, sampleMeta(), true)).texts, sampleTexts(true));
}

}  // namespace
}  // namespace pictorel
