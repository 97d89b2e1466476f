// The rows behind a column report's counts, named by code points and short
// name, for reports that list them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pack/PackEntry.h"
#include "pack/PackReport.h"

namespace pictorel {

// "U+1F468 U+200D U+1F469" for the anchor or file name stem "1f468_200d_1f469":
// every run of hex digits in upper case and at least four digits long, as the
// chart's code column has them.
std::string codePointsText(std::string_view anchor);

// The names that several entries share, in the order of their first entry,
// each with the rows that gave it (the last one's picture is the file).
std::vector<SharedName> sharedNames(const std::vector<PackEntry>& entries);

// Collects listed rows during a walk: a row's short name follows its pictures
// in the chart, so the rows listed while it is open are named when it ends.
// Does nothing when off.
class RowListing {
public:
    enum class List { ByMode, BySkinTone, WithoutPicture, LastFailed };

    explicit RowListing(bool on) : m_on(on) {}
    bool on() const { return m_on; }

    // Lists a row, whose anchor is given, in one of `report`'s lists;
    // LastFailed fills the row of `report.failed.back()`. Without a name the
    // row is the open one, named by endRow().
    void add(ColumnReport& report, List list, std::string_view anchor,
             const std::string* name = nullptr);
    // Names the rows listed without a name since the last call.
    void endRow(const std::string& shortName);

private:
    static std::vector<ListedRow>* listOf(ColumnReport& report, List list);
    static ListedRow& rowIn(ColumnReport& report, List list, std::size_t index);

    struct Pending {
        ColumnReport* report;
        List list;
        std::size_t index;
    };
    bool m_on;
    std::vector<Pending> m_open;
};

}  // namespace pictorel
