// The line on standard error that shows how an export is getting on: per
// column the pictures written, how much of the charts is read, the time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pack/PackProgress.h"

namespace pictorel {

class ProgressLine {
public:
    // `titles` name the requested columns in order; `chartSizes` are the
    // charts' sizes in bytes. On a terminal the line is rewritten in place;
    // elsewhere a line is added now and then.
    ProgressLine(std::FILE* err, bool terminal, std::vector<std::string> titles,
                 std::vector<std::uintmax_t> chartSizes);
    ~ProgressLine() { finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // A line on `err` for the columns `titles` of `charts` when `err` is a
    // terminal or `always` holds; null otherwise.
    static std::unique_ptr<ProgressLine> when(std::FILE* err, bool always,
                                              std::vector<std::string> titles,
                                              const std::vector<std::filesystem::path>& charts);

    // Hands every update to this line.
    PackProgressCallback callback();

    // Shows `progress`, at most a few times a second.
    void update(const PackProgress& progress);

    // Takes the line away on a terminal, so that the summary starts clean.
    void finish();

    // The line for `progress` after `elapsed`, without line end.
    std::string text(const PackProgress& progress,
                     std::chrono::steady_clock::duration elapsed) const;

    // The same within `width` cells of a terminal, one left free for the
    // cursor: the columns' counts are cut first, so that how much is read
    // and the time left stay in sight.
    std::string text(const PackProgress& progress, std::chrono::steady_clock::duration elapsed,
                     unsigned width) const;

private:
    std::string clearedToEnd(std::size_t shown, unsigned width) const;
    // "TITLE: N Bilder, ..." and " | N % gelesen | noch M:SS".
    std::string columnsText(const PackProgress& progress) const;
    std::string readText(const PackProgress& progress,
                         std::chrono::steady_clock::duration elapsed) const;

    std::FILE* m_err;
    bool m_terminal;
    // Whether the terminal takes "ESC [ K"; spaces clear the line where not.
    bool m_clearsLines;
    std::vector<std::string> m_titles;
    std::vector<std::uintmax_t> m_chartSizes;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_shown;
    bool m_showing = false;
    // The latest update and whether it was shown.
    PackProgress m_last;
    bool m_lastShown = false;
};

}  // namespace pictorel
