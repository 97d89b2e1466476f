// How many emoji rows of a chart each mode keeps, without writing anything.
#pragma once

#include <cstddef>

#include "pack/Chart.h"

namespace pictorel {

struct ModeCounts {
    // Rows whose emoji UCS-2 takes: every code point written in at most four digits.
    std::size_t ucs2 = 0;
    // Rows whose emoji UCS-4 takes.
    std::size_t ucs4 = 0;
};

// Walks the chart's emoji rows once, by the export's row rules, and counts
// the rows whose anchor each mode accepts, whatever their pictures. A chart
// that could not be read counts nothing.
ModeCounts countModeRows(const Chart& chart);

}  // namespace pictorel
