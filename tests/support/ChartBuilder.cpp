/*
 * Builds chart pages as plain strings in the emoji chart's markup. Picture bytes are
 * Base64-encoded into a data URI. Each URI goes into a vendor cell, each cell into a row, and the
 * rows into a page under a title row. A test therefore chooses only the titles, the rows and the
 * text after the table.
 */
#include "tests/support/ChartBuilder.h"

namespace pictorel::testing {

namespace {

// The 64 Base64 characters in value order; a six-bit value v picks alphabet[v].
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string base64(std::string_view bytes)
{
    const auto byte = [&bytes](std::size_t i) {
        // Past the end byte(i) gives 0, so a last group of one or two bytes is filled with zero
        // bits.
        return i < bytes.size() ? static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) : 0u;
    };
    std::string out;
    // Four characters for every started group of three bytes; for 2 bytes this reserves (2 + 2) /
    // 3 * 4 = 4.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Example "Ma": v = 0x4D6100, whose six-bit groups 19, 22 and 4 give "TWE". The missing
        // third byte gives '=', so the result is "TWE=".
        const unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        // A character is written only when its six bits include a real byte; otherwise '=' pads
        // the group to four characters.
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

std::string randomBase64(std::size_t length, std::uint32_t seed)
{
    std::string text(length, 'A');
    for (char& c : text) {
        // A linear congruential step in 32-bit unsigned arithmetic, wrapping modulo 2^32. seed >>
        // 26 keeps the top six bits, 0 to 63, as one alphabet index.
        seed = seed * 1664525u + 1013904223u;
        c = alphabet[seed >> 26];
    }
    return text;
}

std::string onePixelPng()
{
    return std::string(
        "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
        "\0\0\0\rIDATx\x9c"
        "c`\x60\x60\xf8\x0f\0\x01\x04\x01\0\xc1-\x8eP\0\0\0\0IEND\xae"
        "B`\x82",
        70);
}

std::string pictureBytes(std::string_view anchor, int column, char variant)
{
    // Nine bytes (the PNG signature and a zero byte, hence the explicit length), then the anchor,
    // '0' + column (a digit for columns 0 to 9) and the variant. Different anchors, columns or
    // variants give different bytes.
    return std::string("\x89PNG\r\n\x1a\n\0", 9) + std::string(anchor) + char('0' + column) +
           variant;
}

std::string img(std::string_view bytes) { return imgOfBase64(base64(bytes)); }

std::string imgOfBase64(std::string_view text)
{
    return "<img alt='x' class='imga' src='data:image/png;base64," + std::string(text) + "'>";
}

std::string headerRow(const std::vector<std::string>& titles)
{
    std::string row =
        "<tr><th class='rchars'>№</th><th class='cchars'>Code</th><th class='cchars'>Browser</th>";
    for (const std::string& title : titles) {
        row += "<th class='cchars'><a href='../format.html#col-vendor'>" + title + "</a></th>";
    }
    return row + "</tr>\n";
}

std::string row(std::string_view anchor, const std::vector<std::string>& cells,
                std::string_view name)
{
    // The anchor goes into the name attribute unescaped, so a quote in it ends the attribute. The
    // number and code text are fixed.
    std::string row = "<tr><td class='rchars'>1</td><td class='code'><a href='#x' name='" +
                      std::string(anchor) + "'>U+x</a></td><td class='chars'>x</td>";
    for (const std::string& cell : cells) {
        row += "<td class='andr'>" + cell + "</td>";
    }
    // An empty `name` adds no name cell.
    if (!name.empty()) {
        row += "<td class='name'>" + std::string(name) + "</td>";
    }
    return row + "</tr>\n";
}

std::string pictureRow(std::string_view anchor, int columns)
{
    std::vector<std::string> cells;
    cells.reserve(columns);
    for (int k = 0; k < columns; ++k) {
        // Vendor cell k holds the picture for (anchor, k) with the default variant 'a'.
        cells.push_back(img(pictureBytes(anchor, k)));
    }
    return row(anchor, cells);
}

std::string chart(const std::vector<std::string>& titles, const std::string& rows,
                  const std::string& after)
{
    // The rows sit between the title row and the closing table tag. `after` follows the table,
    // still inside the body.
    return "<!DOCTYPE html>\n<html><head><title>Full Emoji List</title></head><body>\n<table>\n" +
           headerRow(titles) + rows + "</table>\n" + after + "</body></html>\n";
}

}  // namespace pictorel::testing
