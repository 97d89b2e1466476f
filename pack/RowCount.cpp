/*
 * Counts the chart's emoji rows that UCS-2 and UCS-4 each accept, feeding every tag of one pass to
 * one row reader per mode.
 */
#include "pack/RowCount.h"

#include "pack/detail/ChartTokens.h"
#include "pack/detail/RowReader.h"

namespace pictorel {

ModeCounts countModeRows(const Chart& chart)
{
    ModeCounts counts;
    detail::ChartTokens* tokens = detail::ChartAccess::tokens(chart);
    if (tokens == nullptr) {
        return counts;
    }
    // One reader per mode over the same tags: each decides as an export in its mode would.
    WalkOptions ucs2Options;
    WalkOptions ucs4Options;
    ucs4Options.ucs4 = true;
    RowReader ucs2(ucs2Options);
    RowReader ucs4(ucs4Options);
    HtmlTokenizer& parser = tokens->parser;
    // Starts at the saved first-row position, wherever the shared tokenizer was left.
    parser.restore(tokens->rowsStart);
    ucs2.startChart(parser);
    ucs4.startChart(parser);
    const auto endRow = [&] {
        counts.ucs2 += ucs2.inRow() && ucs2.valid() ? 1 : 0;
        counts.ucs4 += ucs4.inRow() && ucs4.valid() ? 1 : 0;
    };
    while (parser.goToNextTag()) {
        // Row and table boundaries depend on the tag alone, so the UCS-4 reader's step serves both
        // readers.
        const RowReader::Step step = ucs4.read();
        ucs2.read();
        if (step == RowReader::Step::RowStart) {
            endRow();
            ucs2.startRow();
            ucs4.startRow();
        } else if (step == RowReader::Step::TableEnd) {
            break;
        }
    }
    // Counts the last row, which no later tr closes.
    endRow();
    return counts;
}

}  // namespace pictorel
