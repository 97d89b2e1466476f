/*
 * Builds the export report's JSON text by appending to one string, with no JSON library. The
 * helpers each add one fragment, and most start with a comma, so they may only follow a member
 * that is already written. Only the column list is spread over lines, one column per line, so the
 * output stays readable; row lists stay inline. The member order is fixed by the order of the
 * appends in reportJson().
 */
#include "pack/PackReport.h"

#include <string>
#include <string_view>

#include "platform/Errors.h"
#include "text/JsonString.h"

namespace pictorel {

namespace {

// Writes the separating comma itself, so it can never be an object's first member.
void appendJsonNumber(std::string& out, std::string_view key, std::size_t value)
{
    out += ",\"";
    out += key;
    out += "\":";
    out += std::to_string(value);
}

// "codePoints":S,"name":S
void appendRowFields(std::string& out, const ListedRow& row)
{
    out += "\"codePoints\":";
    appendJsonString(out, row.codePoints);
    out += ",\"name\":";
    appendJsonString(out, row.name);
}

// An empty vector still gives the key with an empty array, e.g. ,"withoutPictureRows":[].
void appendRowList(std::string& out, std::string_view key, const std::vector<ListedRow>& rows)
{
    out += ",\"";
    out += key;
    out += "\":[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out += i == 0 ? "{" : ",{";
        appendRowFields(out, rows[i]);
        out += '}';
    }
    out += ']';
}

// "kept" repeats the last row, whose picture the file holds. This relies on every SharedName
// having at least one row, since back() of an empty vector is undefined.
void appendSharedNames(std::string& out, const std::vector<SharedName>& shared)
{
    out += ",\"sharedNames\":[";
    for (std::size_t i = 0; i < shared.size(); ++i) {
        out += i == 0 ? "{\"file\":" : ",{\"file\":";
        appendJsonString(out, shared[i].fileName);
        appendRowList(out, "rows", shared[i].rows);
        out += ",\"kept\":{";
        appendRowFields(out, shared[i].rows.back());
        out += "}}";
    }
    out += ']';
}

}  // namespace

// Counts only pictures that failed to convert; left-out columns are not included, but ok() checks
// them separately.
std::size_t PackReport::failedCount() const
{
    std::size_t count = 0;
    for (const ColumnReport& column : columns) {
        count += column.failed.size();
    }
    return count;
}

std::string reportJson(const PackReport& report)
{
    std::string json = "{\"ok\":";
    json += report.ok() ? "true" : "false";
    json += ",\"failed\":" + std::to_string(report.failedCount());
    // The key is omitted rather than written as an empty string.
    if (!report.chartVersion.empty()) {
        json += ",\"chartVersion\":";
        appendJsonString(json, report.chartVersion);
    }
    json += ",\"columns\":[";
    for (std::size_t c = 0; c < report.columns.size(); ++c) {
        const ColumnReport& column = report.columns[c];
        // Each column starts on its own line, indented by two spaces.
        json += c == 0 ? "\n  {" : ",\n  {";
        json += "\"index\":" + std::to_string(column.index);
        json += ",\"title\":";
        appendJsonString(json, column.title);
        json += ",\"folder\":";
        appendJsonString(json, fullPathText(column.folder));
        appendJsonNumber(json, "written", column.written);
        appendJsonNumber(json, "leftOutByMode", column.leftOutByMode);
        appendJsonNumber(json, "leftOutBySkinTone", column.leftOutBySkinTone);
        appendJsonNumber(json, "withoutPicture", column.withoutPicture);
        appendJsonNumber(json, "writtenTwice", column.writtenTwice);
        json += ",\"failed\":[";
        for (std::size_t i = 0; i < column.failed.size(); ++i) {
            json += i == 0 ? "{\"file\":" : ",{\"file\":";
            appendJsonString(json, column.failed[i].fileName);
            json += ",\"reason\":";
            appendJsonString(json, column.failed[i].reason);
            // appendRowFields writes no comma of its own, so the row's fields join the failure's
            // object here.
            json += ',';
            appendRowFields(json, column.failed[i].row);
            json += '}';
        }
        json += "],\"notes\":[";
        for (std::size_t i = 0; i < column.notes.size(); ++i) {
            if (i != 0) {
                json += ',';
            }
            appendJsonString(json, column.notes[i]);
        }
        json += ']';
        appendRowList(json, "leftOutByModeRows", column.leftOutByModeRows);
        appendRowList(json, "leftOutBySkinToneRows", column.leftOutBySkinToneRows);
        appendRowList(json, "withoutPictureRows", column.withoutPictureRows);
        appendSharedNames(json, column.sharedNames);
        json += '}';
    }
    // The closing bracket goes on a new line only when there are columns, so an empty list stays
    // "[]".
    json += report.columns.empty() ? "]" : "\n]";
    json += ",\"leftOutColumns\":[";
    for (std::size_t c = 0; c < report.leftOutColumns.size(); ++c) {
        const LeftOutColumn& column = report.leftOutColumns[c];
        json += c == 0 ? "{\"index\":" : ",{\"index\":";
        json += std::to_string(column.index);
        json += ",\"title\":";
        appendJsonString(json, column.title);
        json += ",\"folder\":";
        appendJsonString(json, fullPathText(column.folder));
        json += ",\"reason\":";
        appendJsonString(json, column.reason);
        json += '}';
    }
    // Ends with a newline so the text can be written straight to a file or the console.
    json += "]}\n";
    return json;
}

}  // namespace pictorel
