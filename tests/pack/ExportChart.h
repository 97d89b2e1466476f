// Small charts in the emoji chart's markup, written by the tests, and a
// scratch folder to export them into.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Scratch.h"

namespace pictorel::testing {

namespace fs = std::filesystem;

inline std::string base64(std::string_view bytes)
{
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63],
                alphabet[v & 63]};
    }
    if (bytes.size() - i == 1) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], '=', '='};
    } else if (bytes.size() - i == 2) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
    }
    return out;
}

// The bytes a test puts into a picture: binary, of a length that leaves a tail.
inline std::string pictureBytes(std::string_view anchor, int column, char variant = 'a')
{
    return std::string("\x89PNG\r\n\x1a\n\0", 9) + std::string(anchor) + char('0' + column) +
           variant;
}

inline std::string img(std::string_view bytes)
{
    return "<img alt='x' class='imga' src='data:image/png;base64," + base64(bytes) + "'>";
}

inline std::string headerRow(const std::vector<std::string>& titles)
{
    std::string row =
        "<tr><th class='rchars'>№</th><th class='cchars'>Code</th><th class='cchars'>Browser</th>";
    for (const std::string& title : titles) {
        row += "<th class='cchars'><a href='../format.html#col-vendor'>" + title + "</a></th>";
    }
    return row + "</tr>\n";
}

// A row in the chart's shape: number, code cell holding the anchor (the raw
// attribute text), browser cell, then the vendor cells' inner markup.
inline std::string row(std::string_view name, const std::vector<std::string>& cells)
{
    std::string row = "<tr><td class='rchars'>1</td><td class='code'><a href='#x' name='" +
                      std::string(name) + "'>U+x</a></td><td class='chars'>x</td>";
    for (const std::string& cell : cells) {
        row += "<td class='andr'>" + cell + "</td>";
    }
    return row + "</tr>\n";
}

// A row whose every vendor cell holds that vendor's picture for the anchor.
inline std::string pictureRow(std::string_view name, int columns)
{
    std::vector<std::string> cells;
    cells.reserve(columns);
    for (int k = 0; k < columns; ++k) {
        cells.push_back(img(pictureBytes(name, k)));
    }
    return row(name, cells);
}

// `after` follows the table's "/table".
inline std::string chart(const std::vector<std::string>& titles, const std::string& rows,
                         const std::string& after = "")
{
    return "<!DOCTYPE html>\n<html><head><title>Full Emoji List</title></head><body>\n<table>\n" +
           headerRow(titles) + rows + "</table>\n" + after + "</body></html>\n";
}

}  // namespace pictorel::testing
