#include "pack/PackReport.h"

#include <string>
#include <string_view>

#include "platform/Errors.h"
#include "text/JsonString.h"

namespace pictorel {

namespace {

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
    if (!report.chartVersion.empty()) {
        json += ",\"chartVersion\":";
        appendJsonString(json, report.chartVersion);
    }
    json += ",\"columns\":[";
    for (std::size_t c = 0; c < report.columns.size(); ++c) {
        const ColumnReport& column = report.columns[c];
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
    json += "]}\n";
    return json;
}

std::string reportText(const PackReport& report, std::string (*shown)(std::string_view))
{
    const auto show = [shown](std::string_view text) {
        return shown != nullptr ? shown(text) : std::string(text);
    };
    std::string text;
    for (const ColumnReport& column : report.columns) {
        const std::string title = show(column.title);
        text += title + ": " + std::to_string(column.written) + " Bilder nach " +
                show(fullPathText(column.folder)) + " geschrieben.";
        text += " Ausgelassen: " + std::to_string(column.leftOutByMode) + " durch den Modus, " +
                std::to_string(column.leftOutBySkinTone) + " durch die Hautfarbe, " +
                std::to_string(column.withoutPicture) + " ohne Bild; " +
                std::to_string(column.writtenTwice) + " Dateinamen doppelt vergeben, " +
                std::to_string(column.failed.size()) + " nicht umwandelbar.\n";
        for (const FailedPicture& failed : column.failed) {
            text += "  " + title + ": Bild " + show(failed.fileName) + " nicht umgewandelt. " +
                    show(failed.reason) + "\n";
        }
        for (const std::string& note : column.notes) {
            text += "  " + title + ": " + show(note) + "\n";
        }
    }
    return text;
}

std::string picturesText(std::size_t count)
{
    return count == 1 ? "1 Bild" : std::to_string(count) + " Bilder";
}

std::string failureSummary(const PackReport& report)
{
    const std::size_t failed = report.failedCount();
    if (failed == 0) {
        return "";
    }
    return failed == 1 ? "1 Bild konnte nicht umgewandelt werden."
                       : std::to_string(failed) + " Bilder konnten nicht umgewandelt werden.";
}

}  // namespace pictorel
