// How far an export has come, for a progress display.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace pictorel {

struct PackProgress {
    // The chart being walked (its index among the charts, from 0) and the
    // tokenizer's position() in it; chartEnd once its walk has ended.
    static constexpr std::size_t chartEnd = static_cast<std::size_t>(-1);
    std::size_t chart = 0;
    std::size_t position = 0;
    // Per requested column, in the order requested: pictures written so far.
    std::vector<std::size_t> pictures;
};

// Called on the walking thread at every row; it should return quickly.
using PackProgressCallback = std::function<void(const PackProgress&)>;

}  // namespace pictorel
