#include "pack/detail/Shortcodes.h"

#include <gtest/gtest.h>

namespace pictorel {
namespace {

TEST(ShortcodesTest, FoldsNamesToTypedNames)
{
    const struct {
        const char* name;
        const char* shortcode;
    } cases[] = {
        {"grinning face", "grinning_face"},
        {"flag: Germany", "flag_germany"},
        // A part with no letter or digit spells its symbols by name.
        {"keycap: *", "keycap_asterisk"},
        {"keycap: #", "keycap_number_sign"},
        {"keycap: 0", "keycap_0"},
        {"keycap: 10", "keycap_10"},
        {"?!", "question_mark_exclamation_mark"},
        {"flag: Bosnia & Herzegovina", "flag_bosnia_herzegovina"},
        {"family: man, &", "family_man_ampersand"},
        {"A button (blood type)", "a_button_blood_type"},
        {"1st place medal", "1st_place_medal"},
        {"man\u2019s shoe", "man_s_shoe"},
        {"  --leading and trailling--  ", "leading_and_trailling"},
        {"pi\u00F1ata", "pinata"},
        {"flag: Cura\u00E7ao", "flag_curacao"},
        {"flag: \u00C5land Islands", "flag_aland_islands"},
        {"flag: S\u00E3o Tom\u00E9 & Pr\u00EDncipe", "flag_sao_tome_principe"},
        {"flag: R\u00E9union", "flag_reunion"},
        {"Stra\u00DFe \u00C6sir \u00D8re \u0152uvre \u00DEorn", "strasse_aesir_ore_oeuvre_thorn"},
        {"\u0141\u00F3d\u017A \u0160koda \u0130zmir \u0131 \u0126 \u0132 \u017F",
         "lodz_skoda_izmir_i_h_ij_s"},
        {"\u0100\u0101\u017E\u017D\u0148\u0151\u0171\u0163\u015F\u011F\u0142", "aazznoutsgl"},
        // A decomposed "n" + combining tilde is still one letter.
        {"pin\u0303ata", "pinata"},
        // Signs inside the Latin blocks separate words.
        {"2\u00D73\u00F74", "2_3_4"},
        {"ma\u00F1ana \u00AB\u00BB", "manana"},
        // Letters of other scripts and bytes that are not UTF-8 separate too.
        {"\u03B1 alpha \u0436", "alpha"},
        {"bad\xFF\xC3(byte", "bad_byte"},
        {"\xC3\xA9t\xC3", "et"},
        {"\u00AB\u00BB", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortcodeFromName(c.name), c.shortcode) << c.name;
    }
}

TEST(ShortcodesTest, RegistryKeepsCodesUniqueWithTheAnchorName)
{
    ShortcodeRegistry codes;
    EXPECT_EQ(codes.claim("keycap: #", "0023_fe0f_20e3"), "keycap_number_sign");
    EXPECT_EQ(codes.claim("keycap: *", "002a_fe0f_20e3"), "keycap_asterisk");
    EXPECT_EQ(codes.claim("keycap #", "0023"), "keycap");
    EXPECT_EQ(codes.claim("keycap #", "0023"), "keycap_0023");
    // A name with nothing left to type is named by its anchor alone.
    EXPECT_EQ(codes.claim("\u2026", "2026"), "2026");
    // The same anchor twice, as when two pages share a row.
    EXPECT_EQ(codes.claim("waving hand", "1f44b"), "waving_hand");
    EXPECT_EQ(codes.claim("waving hand", "1f44b"), "waving_hand_1f44b");
    EXPECT_EQ(codes.claim("waving hand", "1f44b"), "waving_hand_1f44b_2");
    EXPECT_EQ(codes.claim("\u00AB", ""), "emoji");
    EXPECT_EQ(codes.claim("\u00BB", ""), "emoji_2");
    // A row without a name cell has no shortcode and takes none.
    EXPECT_EQ(codes.claim("", "1f600"), "");
    EXPECT_FALSE(codes.contains(""));
    EXPECT_EQ(codes.claim("1f600", "1f600"), "1f600");
    EXPECT_TRUE(codes.contains("waving_hand_1f44b_2"));
}

TEST(ShortcodesTest, SerialsSkipCodesTakenBetweenClaims)
{
    ShortcodeRegistry codes;
    EXPECT_EQ(codes.claim("x", "1"), "x");
    EXPECT_EQ(codes.claim("x", "1"), "x_1");
    EXPECT_EQ(codes.claim("x", "1"), "x_1_2");
    // Names that fold to the next serials take them first.
    EXPECT_EQ(codes.claim("x 1 3", "9"), "x_1_3");
    EXPECT_EQ(codes.claim("x 1 4", "9"), "x_1_4");
    EXPECT_EQ(codes.claim("x", "1"), "x_1_5");
    EXPECT_EQ(codes.claim("x", "1"), "x_1_6");
    // A serial taken before its base is ever counted.
    EXPECT_EQ(codes.claim("y 2", "9"), "y_2");
    EXPECT_EQ(codes.claim("y", ""), "y");
    EXPECT_EQ(codes.claim("y", ""), "y_3");
}

}  // namespace
}  // namespace pictorel
