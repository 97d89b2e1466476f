// What the engine walks of a chart: its tokenizer and where its parts begin.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "markup/HtmlTokenizer.h"
#include "pack/Chart.h"

namespace pictorel::detail {

struct ChartTokens {
    explicit ChartTokens(HtmlTokenizer tokenizer) : parser(std::move(tokenizer)) {}

    HtmlTokenizer parser;
    HtmlTokenizer::Bookmark documentStart;
    // Where the emoji rows begin (after the header row).
    HtmlTokenizer::Bookmark rowsStart;
    // position() there: the "/tr" that ends the header row.
    std::size_t rowsStartPosition = 0;
};

struct ChartAccess {
    // Null when the chart's file could not be read.
    static ChartTokens* tokens(const Chart& chart) { return chart.m_tokens.get(); }
};

// Steps the tokenizer to the first marked link and through its row up to the
// "/tr" that closes it, appending every marked link's inner text. Also ends
// at the end of the document, keeping the titles found so far.
void scanHeaderRow(HtmlTokenizer& parser, std::vector<std::u16string>& titles);

}  // namespace pictorel::detail
