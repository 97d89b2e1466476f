/*
 * Builds the report's lists of rows that were left out or failed, and the groups of pictures that
 * share one file name. Rows are added while the walk reads a row. Those whose short name is not
 * yet known wait in m_open until endRow names them.
 */
#include "pack/detail/RowListing.h"

#include <cctype>
#include <map>

namespace pictorel {

// Turns each run of hex digits into an upper-case U+ code point padded to four digits, skipping
// other characters: "1f600_fe0f" gives "U+1F600 U+FE0F", and "a9" gives "U+00A9".
std::string codePointsText(std::string_view anchor)
{
    std::string text;
    std::size_t i = 0;
    while (i < anchor.size()) {
        const auto isHex = [&anchor](std::size_t k) {
            return std::isxdigit(static_cast<unsigned char>(anchor[k])) != 0;
        };
        if (!isHex(i)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < anchor.size() && isHex(end)) {
            ++end;
        }
        text += text.empty() ? "U+" : " U+";
        // The chart writes at least four digits: U+00A9.
        text.append(end - i < 4 ? 4 - (end - i) : 0, '0');
        for (; i < end; ++i) {
            text += static_cast<char>(std::toupper(static_cast<unsigned char>(anchor[i])));
        }
    }
    return text;
}

// Groups entries by file name in first-seen order and keeps only names written by two or more
// entries, listing each entry's code points and short name.
std::vector<SharedName> sharedNames(const std::vector<PackEntry>& entries)
{
    std::map<std::string_view, std::vector<const PackEntry*>> byName;
    std::vector<std::string_view> order;
    for (const PackEntry& entry : entries) {
        std::vector<const PackEntry*>& rows = byName[entry.fileName];
        if (rows.empty()) {
            order.push_back(entry.fileName);
        }
        rows.push_back(&entry);
    }
    std::vector<SharedName> shared;
    for (const std::string_view name : order) {
        const std::vector<const PackEntry*>& rows = byName[name];
        if (rows.size() < 2) {
            continue;
        }
        SharedName& entry = shared.emplace_back();
        entry.fileName = name;
        for (const PackEntry* row : rows) {
            const std::string_view stem =
                std::string_view(row->fileName)
                    .substr(0, row->fileName.size() - std::string_view(".png").size());
            entry.rows.push_back({codePointsText(stem), row->shortName});
        }
    }
    return shared;
}

void RowListing::add(ColumnReport& report, List list, std::string_view anchor,
                     const std::string* name)
{
    if (!m_on) {
        return;
    }
    std::vector<ListedRow>* rows = listOf(report, list);
    // LastFailed has no list of its own: it names the newest entry of report.failed, which must
    // already exist.
    const std::size_t index = rows != nullptr ? rows->size() : report.failed.size() - 1;
    if (rows != nullptr) {
        rows->emplace_back();
    }
    ListedRow& row = rowIn(report, list, index);
    row.codePoints = codePointsText(anchor);
    if (name != nullptr) {
        row.name = *name;
    } else {
        // Kept by index rather than pointer, since later emplace_back calls can move the vector's
        // elements.
        m_open.push_back({&report, list, index});
    }
}

// Gives every row still waiting the short name the row ended with, then empties the queue.
void RowListing::endRow(const std::string& shortName)
{
    for (const Pending& pending : m_open) {
        rowIn(*pending.report, pending.list, pending.index).name = shortName;
    }
    m_open.clear();
}

std::vector<ListedRow>* RowListing::listOf(ColumnReport& report, List list)
{
    switch (list) {
        case List::ByMode:
            return &report.leftOutByModeRows;
        case List::BySkinTone:
            return &report.leftOutBySkinToneRows;
        case List::WithoutPicture:
            return &report.withoutPictureRows;
        case List::LastFailed:
            break;
    }
    return nullptr;
}

ListedRow& RowListing::rowIn(ColumnReport& report, List list, std::size_t index)
{
    std::vector<ListedRow>* rows = listOf(report, list);
    return rows != nullptr ? (*rows)[index] : report.failed[index].row;
}

}  // namespace pictorel
