/*
 * Draws the export's progress line on standard error and limits how often it is redrawn. when
 * decides from the stream and the caller's flag whether a line exists at all, and it records each
 * chart's size. callback feeds each PackProgress to update, which keeps the latest state but draws
 * only once per interval. On a terminal that is every 200 ms, rewriting the line in place; on a
 * log it is once a second, as a new line. finish, also run by the destructor, clears a terminal's
 * line or writes a log's last undrawn state.
 */
#include "cli/ProgressLine.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/Console.h"
#include "platform/TerminalText.h"

namespace pictorel {

namespace {

using Clock = std::chrono::steady_clock;

// Rewriting a terminal's line costs little; a log gets a line a second.
constexpr auto terminalInterval = std::chrono::milliseconds(200);
constexpr auto logInterval = std::chrono::seconds(1);

// Formats whole seconds as M:SS with minutes unbounded; for example, 125 gives "2:05" and 3700
// gives "61:40".
std::string minutesAndSeconds(long long seconds)
{
    const long long minutes = seconds / 60;
    std::string text = std::to_string(minutes) + ":";
    text += (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60);
    return text;
}

unsigned terminalWidth(std::FILE* terminal)
{
    const unsigned columns = terminalColumns(terminal);
    // A reported width of 0 or 1 leaves no room beside the cursor cell, so 80 columns are assumed.
    return columns > 1 ? columns : 80;
}

}  // namespace

// From a line's `shown` cells on, the rest of the terminal's line
// cleared: by the control sequence, else by spaces and back to the start.
std::string ProgressLine::clearedToEnd(std::size_t shown, unsigned width) const
{
    if (m_clearsLines) {
        return "\x1B[K";
    }
    // Spaces cover the cells from `shown` up to the last-but-one column; for example, width 80
    // with 30 cells shown gives 49 spaces, leaving the last column free.
    const std::size_t rest = width - 1 > shown ? width - 1 - shown : 0;
    // Only a full clear (shown 0, as finish passes) returns the cursor to the line's start for the
    // summary.
    return std::string(rest, ' ') + (shown == 0 ? "\r" : "");
}

// m_shown starts one log interval before m_start, so the very first update is drawn at once on
// both a terminal and a log. m_clearsLines is only consulted on a terminal.
ProgressLine::ProgressLine(std::FILE* err, bool terminal, std::vector<std::string> titles,
                           std::vector<std::uintmax_t> chartSizes)
    : m_err(err),
      m_terminal(terminal),
      m_clearsLines(!terminal || terminalClearsLines(err)),
      m_titles(std::move(titles)),
      m_chartSizes(std::move(chartSizes)),
      m_start(Clock::now()),
      m_shown(m_start - logInterval)
{
}

std::unique_ptr<ProgressLine> ProgressLine::when(std::FILE* err, bool always,
                                                 std::vector<std::string> titles,
                                                 const std::vector<std::filesystem::path>& charts)
{
    const bool terminal = isTerminal(err);
    if (!terminal && !always) {
        return nullptr;
    }
    std::vector<std::uintmax_t> sizes;
    for (const std::filesystem::path& chart : charts) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(chart, error);
        // An unreadable chart counts as 0 bytes, so it adds nothing to the share read instead of
        // failing.
        sizes.push_back(error ? 0 : size);
    }
    return std::make_unique<ProgressLine>(err, terminal, std::move(titles), std::move(sizes));
}

PackProgressCallback ProgressLine::callback()
{
    // The callback captures `this`, so it must not be called after this ProgressLine is destroyed.
    return [this](const PackProgress& progress) { update(progress); };
}

std::string ProgressLine::text(const PackProgress& progress, Clock::duration elapsed) const
{
    return columnsText(progress) + readText(progress, elapsed);
}

std::string ProgressLine::text(const PackProgress& progress, Clock::duration elapsed,
                               unsigned width) const
{
    const std::size_t room = width > 1 ? width - 1 : 0;
    std::string line = columnsText(progress);
    const std::string read = readText(progress, elapsed);
    const std::size_t readCells = displayCells(read);
    if (displayCells(line) + readCells > room) {
        // "…" where the columns are cut.
        const std::size_t left = room > readCells + 1 ? room - readCells - 1 : 0;
        line = std::string(cutToCells(line, left)) + "\u2026";
    }
    line += read;
    // This final cut still bounds the line when the read part alone is wider than the room.
    return std::string(cutToCells(line, room));
}

std::string ProgressLine::columnsText(const PackProgress& progress) const
{
    std::string line;
    // Only columns that have both a title and a count are listed.
    for (std::size_t c = 0; c < m_titles.size() && c < progress.pictures.size(); ++c) {
        line += (c == 0 ? "" : ", ") + escapeControls(m_titles[c]) + ": " +
                std::to_string(progress.pictures[c]) + " Bilder";
    }
    return line;
}

std::string ProgressLine::readText(const PackProgress& progress, Clock::duration elapsed) const
{
    const std::uintmax_t total =
        std::accumulate(m_chartSizes.begin(), m_chartSizes.end(), std::uintmax_t(0));
    std::uintmax_t read = 0;
    // Charts before the current one count whole, and the current one counts by its position,
    // capped at its recorded size.
    for (std::size_t k = 0; k < progress.chart && k < m_chartSizes.size(); ++k) {
        read += m_chartSizes[k];
    }
    if (progress.chart < m_chartSizes.size()) {
        read += std::min<std::uintmax_t>(progress.position, m_chartSizes[progress.chart]);
    }
    // With no known sizes there is no share to show, and the percentage below would divide by
    // zero.
    if (total == 0) {
        return "";
    }
    read = std::min(read, total);
    std::string line = " | " + std::to_string(read * 100 / total) + " % gelesen";
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    // Too early a guess says little; at the end there is nothing left.
    if (seconds >= 1 && read * 50 >= total && read < total) {
        // Elapsed time is scaled by what is left over what is read; for example, 40 s with 20 %
        // read gives 40*80/20 = 160 s, shown as "2:40".
        const auto left =
            static_cast<long long>(static_cast<double>(seconds) *
                                   static_cast<double>(total - read) / static_cast<double>(read));
        line += " | noch " + minutesAndSeconds(left);
    }
    return line;
}

void ProgressLine::update(const PackProgress& progress)
{
    const Clock::time_point now = Clock::now();
    m_last = progress;
    m_lastShown = false;
    // Every update stores its state even when it is too soon to draw, so that finish can show the
    // last one.
    if (now - m_shown < (m_terminal ? Clock::duration(terminalInterval) : logInterval)) {
        return;
    }
    m_shown = now;
    m_lastShown = true;
    if (m_terminal) {
        // Back to the line's start, the text, then the rest of the old line
        // cleared; a line wider than the terminal would wrap and stay.
        const unsigned width = terminalWidth(m_err);
        const std::string shown = text(progress, now - m_start, width);
        writeText(m_err, "\r" + shown + clearedToEnd(displayCells(shown), width));
    } else {
        writeText(m_err, text(progress, now - m_start) + "\n");
    }
    // Flushed at once so that the line appears now even if the stream is buffered.
    std::fflush(m_err);
    m_showing = true;
}

void ProgressLine::finish()
{
    // On a terminal the line is wiped whether or not the latest update was drawn.
    if (m_terminal && m_showing) {
        writeText(m_err, "\r" + clearedToEnd(0, terminalWidth(m_err)));
        std::fflush(m_err);
    } else if (!m_terminal && m_showing && !m_lastShown) {
        // A log ends with where the export ended.
        writeText(m_err, text(m_last, Clock::now() - m_start) + "\n");
        std::fflush(m_err);
    }
    // Resetting m_showing makes a second call write nothing, for example the destructor's call
    // after an explicit finish.
    m_showing = false;
}

}  // namespace pictorel
