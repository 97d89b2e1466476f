// A chart: reading it, its vendor columns and their titles, and choosing
// columns by what a user types.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"
#include "platform/TextFile.h"

namespace pictorel {

inline constexpr char chartFileName[] = "full-emoji-list.html";

// An "a" whose href equals this exactly marks a vendor column title.
inline constexpr std::u16string_view vendorLinkMarker = u"../format.html#col-vendor";

// How the chart's bytes come to the tokenizer.
enum class ChartReading {
    // Into memory of the tokenizer's own: a tokenizer kept for long (the
    // window's) reads the same however the file changes meanwhile.
    Copy,
    // Mapped where they lie, for a short run (the command line's); the file
    // must stay as it is while the tokenizer lives (see mapFileBytes).
    Map,
};

namespace detail {
struct ChartTokens;
struct ChartAccess;
}  // namespace detail

// A chart read and its header row scanned, its rows not walked yet.
class Chart {
public:
    Chart();
    // A chart over bytes read already: the header row is scanned, and the
    // rows begin where it ends, whether or not it held a title.
    Chart(std::filesystem::path file, FileBytes bytes);
    Chart(Chart&&) noexcept;
    Chart& operator=(Chart&&) noexcept;
    ~Chart();

    // False when the file could not be read.
    bool read() const { return m_tokens != nullptr; }

    std::filesystem::path file;
    std::vector<std::u16string> titles;
    // The emoji version the chart's title names ("16.0" of "Full Emoji
    // List, v16.0"); empty when the title names none.
    std::string version;

private:
    friend struct detail::ChartAccess;
    friend void loadChart(const std::filesystem::path& file, Chart& chart, ChartReading reading);

    void scan(FileBytes bytes);

    // The tokenizer and where the document and its rows begin.
    std::unique_ptr<detail::ChartTokens> m_tokens;
};

// Reads the chart and scans its header row for the vendor columns' titles.
// Throws PictorelError (German) when the file cannot be read or no title was found.
Chart openChart(const std::filesystem::path& file, ChartReading reading = ChartReading::Copy);

// The same into `chart`, which keeps what was read when it throws: its file
// always, nothing read when the file could not be read, no titles when the
// chart has none.
void loadChart(const std::filesystem::path& file, Chart& chart,
               ChartReading reading = ChartReading::Copy);

// Throws the PictorelError (German) naming the chart's file when it could not be read.
void checkChartRead(const Chart& chart);

// The title of the chart's column `index` as UTF-8.
std::string columnTitle(const Chart& chart, std::size_t index);

// No column, or more than one, fits a word; what() names the word, the
// nearest title when one is near, and every valid title.
class VendorChoiceError : public PictorelError {
public:
    using PictorelError::PictorelError;
};

// The vendor a chart's column title stands for ("Twitter" for "Twtr"), case
// of A-Z ignored; empty for a title the table does not know.
std::string_view vendorName(std::string_view title);

// The title with its vendor's name where known: "Twtr (Twitter)", "Xyz".
std::string titleWithVendorName(std::string_view title);

// The index of the column that `word` (UTF-8) names among `titles`:
// - decimal digits: that index, leading zeros allowed;
// - else the title equal to the word; failing that, the one title equal to
//   it when the case of A-Z is ignored;
// - else the one title whose vendor's name (or another name of the same
//   vendor: "Microsoft" and "Windows" for "Wind") equals the word, case
//   ignored as before.
// Throws VendorChoiceError when nothing or several titles fit; a word one
// or two typing slips away from a title or name gets "Meinten Sie ...?".
std::size_t chooseVendor(std::string_view word, const std::vector<std::u16string>& titles);

// The columns of every word in the order given, each column once.
std::vector<std::size_t> chooseVendors(const std::vector<std::string>& words,
                                       const std::vector<std::u16string>& titles);

}  // namespace pictorel
