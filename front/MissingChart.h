// What a window does without a chart: downloads it, lets the user choose a
// file, or quits.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "pack/Chart.h"
#include "pack/ChartFetch.h"

namespace pictorel {

// The choices of the dialog without a chart.
enum class ChartChoice { Download, ChooseFile, Quit };

// Where "Jetzt herunterladen" fetches the chart from: Unicode's chart unless
// replaced, and a certificate authority trusted besides the system's.
struct ChartSource {
    std::string address = chartAddress();
    std::filesystem::path extraAuthority;
};

// A window's own dialogs for askForChart().
struct MissingChartDialogs {
    // Which choice, asked with noChartText()'s text.
    std::function<ChartChoice(const std::u16string& text)> ask;
    // The file chosen in a file dialog; empty when cancelled.
    std::function<std::filesystem::path()> chooseFile;
    // Runs fetchChart(request) off the window's thread while its progress is
    // shown with a cancel; throws the fetch's failure.
    std::function<void(FetchRequest& request)> download;
    // Reads the chart in `file`; throws when it is none.
    std::function<void(const std::filesystem::path& file)> read;
};

// Asks until a chart is read, and returns its file, or until the user quits
// (empty). `failure` says why none is read; a cancelled file dialog asks
// again, a failed download or a file that is no chart asks again with its
// reason. A download goes from `source` into chartFileName in the folder of
// `chartFile`, the file the window reads.
std::filesystem::path askForChart(std::string failure, const std::filesystem::path& chartFile,
                                  const ChartSource& source, const MissingChartDialogs& dialogs);

}  // namespace pictorel
