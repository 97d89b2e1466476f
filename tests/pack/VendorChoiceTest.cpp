/*
 * Checks chooseVendor, which turns a word into the index of one column title: by number, by exact
 * title, by title in any case, or by a known vendor name. When no column fits, or more than one
 * does, it throws VendorChoiceError with a German message that names the nearest title if one is
 * close and lists every valid title. Separate tests check vendorName and titleWithVendorName,
 * which only know fixed titles, and chooseVendors, which keeps the order of the words and names
 * each column once.
 */
#include "pack/Chart.h"

#include <gtest/gtest.h>

namespace pictorel {
namespace {

// Titles in chart order, with an empty title last, so any number from 0 to 8 picks a column.
const std::vector<std::u16string> chartTitles = {u"Appl", u"Goog", u"FB",  u"Wind", u"Twtr",
                                                 u"Joy",  u"Sams", u"DCM", u""};

TEST(VendorChoice, IndexesTitlesAndVendorNames)
{
    const struct {
        std::string word;
        std::size_t index;
    } cases[] = {
        {"0", 0},          {"0003", 3},    {"8", 8},        {"Goog", 1},      {"goog", 1},
        {"GOOG", 1},       {"Google", 1},  {"google", 1},   {"apple", 0},     {"APPLE", 0},
        {"Twtr", 4},       {"twitter", 4}, {"facebook", 2}, {"fb", 2},        {"microsoft", 3},
        {"Windows", 3},    {"samsung", 6}, {"emojione", 5}, {"joypixels", 5}, {"docomo", 7},
        {"NTT Docomo", 7},
    };
    // Numbers may carry leading zeros ("0003" gives 3), titles match in any case, and full vendor
    // names reach their title: "joypixels" and "emojione" both give 5. The streamed word names the
    // case that failed.
    for (const auto& c : cases) {
        EXPECT_EQ(chooseVendor(c.word, chartTitles), c.index) << c.word;
    }
}

TEST(VendorChoice, ExactTitleBeforeCaseAndName)
{
    // "GOOG" differs from "Goog" in case only; "Google" names both.
    const std::vector<std::u16string> titles = {u"Google", u"Goog", u"GOOG"};
    // An exact title beats a match that ignores case, so "Goog" and "GOOG" each pick their own
    // column even though they fold to the same letters.
    EXPECT_EQ(chooseVendor("Goog", titles), 1u);
    EXPECT_EQ(chooseVendor("GOOG", titles), 2u);
    // "google" matches no title exactly and folds to "Google" alone, so index 0 is chosen.
    EXPECT_EQ(chooseVendor("google", titles), 0u);
}

TEST(VendorChoice, RefusesWithTheNearestAndEveryValidTitle)
{
    const std::vector<std::u16string> titles = {u"Appl", u"Goog",     u"GOOG",
                                                u"Twtr", u"G\u00F6g", u""};
    // Valid titles are listed in table order, and only known titles get their vendor name in
    // parentheses. The title with a non-ASCII letter appears in UTF-8, and the empty title appears
    // as a bare pair of quotes.
    const std::string valid =
        "Gültig sind: \"Appl\" (Apple), \"Goog\" (Google), \"GOOG\" "
        "(Google), \"Twtr\" (Twitter), \"G\xC3\xB6g\", \"\".";
    const struct {
        std::string word;
        std::string message;
    } cases[] = {
        // A typing slip is no longer read as the title it starts with.
        {"googel",
         "Herstellerspalte \"googel\" gibt es nicht. Meinten Sie Goog (Google)? " + valid},
        {"appel", "Herstellerspalte \"appel\" gibt es nicht. Meinten Sie Appl (Apple)? " + valid},
        {"twiter",
         "Herstellerspalte \"twiter\" gibt es nicht. Meinten Sie Twtr (Twitter)? " + valid},
        {"Gog", "Herstellerspalte \"Gog\" gibt es nicht. Meinten Sie Goog (Google)? " + valid},
        // Nothing near: no guess.
        {"whatsapp", "Herstellerspalte \"whatsapp\" gibt es nicht. " + valid},
        {"G", "Herstellerspalte \"G\" gibt es nicht. " + valid},
        {"Google",
         "Herstellerspalte \"Google\" ist nicht eindeutig (\"Goog\" (Google), \"GOOG\" "
         "(Google)). " +
             valid},
        {"goOG",
         "Herstellerspalte \"goOG\" ist nicht eindeutig (\"Goog\" (Google), \"GOOG\" "
         "(Google)). " +
             valid},
        {"6", "Herstellerspalte 6 gibt es nicht; die Tabelle hat 6 Herstellerspalten (0 bis 5)."},
        {"18446744073709551616",
         "Herstellerspalte 18446744073709551616 gibt es nicht; die Tabelle hat 6 "
         "Herstellerspalten (0 bis 5)."},
    };
    // An empty title is still chosen by its (empty) name.
    EXPECT_EQ(chooseVendor("", titles), 5u);
    // Every word here must throw, and reaching ADD_FAILURE means a column was returned. "Google"
    // and "goOG" each fit two titles, so they are ambiguous. A number past the last index, even
    // one too large for std::size_t, is reported with its digits as typed.
    for (const auto& c : cases) {
        try {
            chooseVendor(c.word, titles);
            ADD_FAILURE() << c.word;
        } catch (const VendorChoiceError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    try {
        chooseVendor("1", {u"Goog"});
        ADD_FAILURE();
    } catch (const VendorChoiceError& error) {
        // With a single column, the message uses the singular noun and gives the range as "(0)"
        // instead of "(0 bis 0)".
        EXPECT_STREQ(error.what(),
                     "Herstellerspalte 1 gibt es nicht; die Tabelle hat 1 Herstellerspalte (0).");
    }
}

TEST(VendorChoice, NamesOfKnownTitlesOnly)
{
    // vendorName accepts a title in any case but returns empty for a vendor name, so "Twitter"
    // gives "".
    EXPECT_EQ(vendorName("Twtr"), "Twitter");
    EXPECT_EQ(vendorName("twtr"), "Twitter");
    EXPECT_EQ(vendorName("Twitter"), "");
    EXPECT_EQ(titleWithVendorName("Wind"), "Wind (Microsoft)");
    // An unknown title comes back unchanged, without empty parentheses.
    EXPECT_EQ(titleWithVendorName("Xyz"), "Xyz");
}

TEST(VendorChoice, ListsKeepTheirOrderAndNameEachColumnOnce)
{
    // "0" and "apple" both name column 0, "google" and "1" both name column 1, and "twitter"
    // repeats column 4. Only the first naming of each column is kept, in the order given, which
    // yields 4, 0, 1.
    EXPECT_EQ(chooseVendors({"Twtr", "0", "apple", "google", "1", "twitter"}, chartTitles),
              (std::vector<std::size_t>{4, 0, 1}));
}

}  // namespace
}  // namespace pictorel
