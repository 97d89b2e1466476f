// Charts in the emoji chart's markup, built in memory by the tests, the
// benchmarks and the fuzz targets: the page, the row of column titles, rows
// of picture cells and the pictures' Base64 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pictorel::testing {

// The Base64 text of `bytes`, padded with '='.
std::string base64(std::string_view bytes);

// `length` characters drawn from the Base64 alphabet, the same for the same
// seed: a picture's text of that size whose bytes are no picture.
std::string randomBase64(std::size_t length, std::uint32_t seed);

// A 1x1 PNG that every size and format can write; small enough that a
// measurement stays on the walk.
std::string onePixelPng();

// The bytes a test puts into a picture: binary, of a length that leaves a tail.
std::string pictureBytes(std::string_view anchor, int column, char variant = 'a');

// A vendor cell's picture holding `bytes`.
std::string img(std::string_view bytes);

// A vendor cell's picture whose data URI ends in `text` (Base64 or not).
std::string imgOfBase64(std::string_view text);

// The row of titles: number, code and browser, then one vendor link per title.
std::string headerRow(const std::vector<std::string>& titles);

// A row in the chart's shape: number, code cell holding the anchor (the raw
// attribute text), browser cell, then the vendor cells' inner markup; with
// `name`, a name cell after them.
std::string row(std::string_view anchor, const std::vector<std::string>& cells,
                std::string_view name = {});

// A row whose every vendor cell holds that vendor's picture for the anchor.
std::string pictureRow(std::string_view anchor, int columns);

// The page: the title row and `rows` in the table, `after` following its "/table".
std::string chart(const std::vector<std::string>& titles, const std::string& rows,
                  const std::string& after = "");

}  // namespace pictorel::testing
