/*
 * Asks the user, through a window's own dialogs, for a chart until one can be read or the user
 * quits. The choice is either a file picked in a dialog or a download into the window's chart
 * folder; either way the chart is read before its path is returned. Any failure from picking,
 * downloading or reading becomes the text shown the next time round.
 */
#include "front/MissingChart.h"

#include <utility>

#include "front/WindowText.h"

namespace pictorel {

std::filesystem::path askForChart(std::string failure, const std::filesystem::path& chartFile,
                                  const ChartSource& source, const MissingChartDialogs& dialogs)
{
    for (;;) {
        const ChartChoice choice = dialogs.ask(noChartText(failure));
        if (choice == ChartChoice::Quit) {
            return {};
        }
        try {
            std::filesystem::path file;
            if (choice == ChartChoice::ChooseFile) {
                file = dialogs.chooseFile();
                // A cancelled file dialog asks again with the same failure text, because `failure`
                // is only replaced in the catch below.
                if (file.empty()) {
                    continue;
                }
            } else {
                FetchRequest request;
                request.address = source.address;
                request.extraAuthority = source.extraAuthority;
                // The download goes beside the file the window reads, under chartFileName.
                // `request` is passed by reference, so the path is taken back from it after the
                // call rather than from this line.
                request.file = chartFile.parent_path() / chartFileName;
                dialogs.download(request);
                file = std::move(request.file);
            }
            // The chart is read before it is returned, so a file that is no chart lands in the
            // catch and the loop asks again.
            dialogs.read(file);
            return file;
        } catch (...) {
            failure = currentFailureMessage();
        }
    }
}

}  // namespace pictorel
