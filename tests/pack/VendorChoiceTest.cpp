#include "pack/Chart.h"

#include <gtest/gtest.h>

namespace pictorel {
namespace {

const std::vector<std::u16string> chartTitles = {u"Appl", u"Goog", u"FB", u"Twtr", u"Sams", u""};

TEST(VendorChoice, IndexesTitlesAndAbbreviations)
{
    const struct {
        std::string word;
        std::size_t index;
    } cases[] = {
        {"0", 0},    {"0003", 3},   {"5", 5},       {"Goog", 1},    {"goog", 1},
        {"GOOG", 1}, {"Google", 1}, {"google", 1},  {"apple", 0},   {"Apple", 0},
        {"Twtr", 3}, {"fb", 2},     {"Samsung", 4}, {"samsung", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseVendor(c.word, chartTitles), c.index) << c.word;
    }
}

TEST(VendorChoice, ExactTitleBeforeCaseAndAbbreviation)
{
    // "Go" abbreviates "Google" but "Goog" stands as it is; "GOOG" differs in case only.
    const std::vector<std::u16string> titles = {u"Go", u"Goog", u"GOOG"};
    EXPECT_EQ(chooseVendor("Goog", titles), 1u);
    EXPECT_EQ(chooseVendor("GOOG", titles), 2u);
    EXPECT_EQ(chooseVendor("go", titles), 0u);
}

TEST(VendorChoice, RefusesWithEveryValidTitle)
{
    const std::vector<std::u16string> titles = {u"Goog", u"Go", u"G\u00F6g", u""};
    const std::string valid = " Gültig sind: \"Goog\", \"Go\", \"G\xC3\xB6g\", \"\".";
    const struct {
        std::string word;
        std::string message;
    } cases[] = {
        {"Twtr", "Herstellerspalte \"Twtr\" gibt es nicht." + valid},
        // Only the title abbreviates the word, never the other way round.
        {"G", "Herstellerspalte \"G\" gibt es nicht." + valid},
        {"Google", "Herstellerspalte \"Google\" ist nicht eindeutig (\"Goog\", \"Go\")." + valid},
        {"4", "Herstellerspalte 4 gibt es nicht; die Tabelle hat 4 Herstellerspalten (0 bis 3)."},
        {"18446744073709551616",
         "Herstellerspalte 18446744073709551616 gibt es nicht; die Tabelle hat 4 "
         "Herstellerspalten (0 bis 3)."},
    };
    // An empty title is still chosen by its (empty) name.
    EXPECT_EQ(chooseVendor("", titles), 3u);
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
        EXPECT_STREQ(error.what(),
                     "Herstellerspalte 1 gibt es nicht; die Tabelle hat 1 Herstellerspalte (0).");
    }
}

TEST(VendorChoice, ListsKeepTheirOrderAndNameEachColumnOnce)
{
    EXPECT_EQ(chooseVendors({"Twtr", "0", "apple", "google", "1"}, chartTitles),
              (std::vector<std::size_t>{3, 0, 1}));
}

}  // namespace
}  // namespace pictorel
