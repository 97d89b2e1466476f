// Finding the chart's vendor columns.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "markup/HtmlTokenizer.h"

namespace pictorel {

inline constexpr char chartFileName[] = "full-emoji-list.html";

// An "a" whose href equals this exactly marks a vendor column title.
inline constexpr std::u16string_view vendorLinkMarker = u"../format.html#col-vendor";

// Steps the tokenizer to the first marked link and through its row up to the
// "/tr" that closes it, appending every marked link's inner text. Also ends
// at the end of the document, keeping the titles found so far.
void scanHeaderRow(HtmlTokenizer& parser, std::vector<std::u16string>& titles);

// How the chart's bytes come to the tokenizer.
enum class ChartReading {
    // Into memory of the tokenizer's own: a tokenizer kept for long (the
    // window's) reads the same however the file changes meanwhile.
    Copy,
    // Mapped where they lie, for a short run (the command line's); the file
    // must stay as it is while the tokenizer lives (see mapFileBytes).
    Map,
};

// Reads the chart, stores the tokenizer over it in `parser`, scans the header
// row and appends the titles. Throws PictorelError when the file cannot be
// read (parser stays empty) or when no title was found (parser is kept).
// `documentStart`, when given, receives a bookmark from before the first tag.
void discoverVendorColumns(const std::filesystem::path& chartFile,
                           std::unique_ptr<HtmlTokenizer>& parser,
                           std::vector<std::u16string>& titles,
                           ChartReading reading = ChartReading::Copy,
                           HtmlTokenizer::Bookmark* documentStart = nullptr);

}  // namespace pictorel
