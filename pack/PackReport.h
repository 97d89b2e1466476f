// What a pack export wrote and left out, per column, and the report as JSON; its
// text for the console is in Messages.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pictorel {

// A row of the chart, as the report names it.
struct ListedRow {
    // As the chart's code column writes them: "U+1F468 U+200D U+1F469".
    std::string codePoints;
    // The row's short name; empty when the chart has none.
    std::string name;
};

struct FailedPicture {
    std::string fileName;
    // German, from failureText().
    std::string reason;
    // Filled when the rows are listed.
    ListedRow row = {};
};

// A picture name that several rows gave: the file holds the last row's picture.
struct SharedName {
    std::string fileName;
    // In the order their pictures were written; at least two.
    std::vector<ListedRow> rows;
};

struct ColumnReport {
    std::size_t index = 0;
    std::string title;
    std::filesystem::path folder;
    // Distinct pictures in the pack (per size folder).
    std::size_t written = 0;
    // Pictures of this column in rows the mode left out (UCS-2: code points
    // beyond U+FFFF).
    std::size_t leftOutByMode = 0;
    // Pictures of this column in rows the skin-tone choice left out.
    std::size_t leftOutBySkinTone = 0;
    // Emoji rows whose cell in this column holds no picture (a dash, text).
    std::size_t withoutPicture = 0;
    // Pictures whose name an earlier row had written: the file holds the
    // later picture, emoticons.txt has a line for each.
    std::size_t writtenTwice = 0;
    // Pictures that could not be converted, left out of the pack.
    std::vector<FailedPicture> failed;
    // The rows behind the counts above, in chart order; filled only when the
    // request asks for them (PackRequest::listRows).
    std::vector<ListedRow> leftOutByModeRows;
    std::vector<ListedRow> leftOutBySkinToneRows;
    std::vector<ListedRow> withoutPictureRows;
    std::vector<SharedName> sharedNames;
    // Hints for the user in German, e.g. a folder Adium will not take.
    std::vector<std::string> notes;
};

// A chosen column that was not written at all: its folder could not be made.
struct LeftOutColumn {
    std::size_t index = 0;
    std::string title;
    std::filesystem::path folder;
    // German, the folder's error.
    std::string reason;
};

struct PackReport {
    std::vector<ColumnReport> columns;
    std::vector<LeftOutColumn> leftOutColumns;
    // The emoji version the first chart's title names, or empty.
    std::string chartVersion;

    std::size_t failedCount() const;
    bool ok() const { return failedCount() == 0 && leftOutColumns.empty(); }
};

// The report as a JSON object (UTF-8), where ROW is {"codePoints":S,"name":S}:
// {"ok":bool,"failed":N,["chartVersion":S,]"columns":[{"index":N,"title":S,"folder":S,"written":N,
//  "leftOutByMode":N,"leftOutBySkinTone":N,"withoutPicture":N,"writtenTwice":N,
//  "failed":[{"file":S,"reason":S,"codePoints":S,"name":S}],"notes":[S],
//  "leftOutByModeRows":[ROW],"leftOutBySkinToneRows":[ROW],"withoutPictureRows":[ROW],
//  "sharedNames":[{"file":S,"rows":[ROW],"kept":ROW}]}],
//  "leftOutColumns":[{"index":N,"title":S,"folder":S,"reason":S}]}
std::string reportJson(const PackReport& report);

}  // namespace pictorel
