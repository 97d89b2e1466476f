/*
 * Tests askForChart, which puts a question to the user through MissingChartDialogs and acts on the
 * answer until a chart file is read or the user quits. ScriptedDialogs answers each dialog from
 * prepared queues and records every question, download request and file read. The test then checks
 * the returned path against those records.
 */
#include "front/MissingChart.h"

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "front/WindowText.h"
#include "platform/Errors.h"
#include "text/Encoding.h"

namespace pictorel {
namespace {

namespace fs = std::filesystem;

// Dialogs that answer from a script and note what they were asked.
struct ScriptedDialogs {
    // Answers are taken from the front in order; once the queue is empty, ask answers Quit.
    std::deque<ChartChoice> choices;
    std::deque<fs::path> files;
    std::vector<std::u16string> questions;
    std::vector<FetchRequest> downloads;
    std::vector<fs::path> read;
    // Post-decremented on every download: with 1, the first call sees 1 > 0 and throws, and the
    // second sees 0 and succeeds.
    int failingDownloads = 0;

    MissingChartDialogs dialogs()
    {
        MissingChartDialogs d;
        d.ask = [this](const std::u16string& text) {
            questions.push_back(text);
            const ChartChoice choice = choices.empty() ? ChartChoice::Quit : choices.front();
            if (!choices.empty()) {
                choices.pop_front();
            }
            return choice;
        };
        d.chooseFile = [this] {
            // An empty path here plays a cancelled file dialog.
            const fs::path file = files.front();
            files.pop_front();
            return file;
        };
        d.download = [this](FetchRequest& request) {
            downloads.push_back(request);
            if (failingDownloads-- > 0) {
                throw PictorelError("Der Server antwortet mit 500");
            }
        };
        d.read = [this](const fs::path& file) {
            read.push_back(file);
            // Only this file name fails to read, so any other name is accepted as a chart.
            if (file.filename() == "hotel.html") {
                throw PictorelError("hotel.html ist keine Emoji-Tabelle");
            }
        };
        return d;
    }
};

TEST(MissingChartTest, AsksUntilAChartIsReadOrTheUserQuits)
{
    const fs::path chartFile = fs::path("daten") / chartFileName;
    {
        // Cancelled file dialog: the same question; a page that is no chart:
        // asked with its reason; then a chart of any name.
        ScriptedDialogs s;
        s.choices = {ChartChoice::ChooseFile, ChartChoice::ChooseFile, ChartChoice::ChooseFile};
        s.files = {fs::path(), "hotel.html", "Full Emoji List, v16.0.html"};
        EXPECT_EQ(askForChart("fehlt", chartFile, ChartSource{}, s.dialogs()),
                  "Full Emoji List, v16.0.html");
        ASSERT_EQ(s.questions.size(), 3U);
        EXPECT_EQ(s.questions[0], noChartText("fehlt"));
        EXPECT_EQ(s.questions[1], noChartText("fehlt"));
        EXPECT_EQ(s.questions[2], noChartText("hotel.html ist keine Emoji-Tabelle"));
        // The cancelled dialog's empty path never reaches read, though it still cost a question.
        EXPECT_EQ(s.read, (std::vector<fs::path>{"hotel.html", "Full Emoji List, v16.0.html"}));
    }
    {
        // A failed download asks again with its reason; each goes from the
        // address given into the folder of the file the window reads.
        ScriptedDialogs s;
        s.choices = {ChartChoice::Download, ChartChoice::Download};
        s.failingDownloads = 1;
        const ChartSource source{"http://127.0.0.1:1/charts/full-emoji-list.html", "ca.pem"};
        EXPECT_EQ(askForChart("fehlt", chartFile, source, s.dialogs()), chartFile);
        ASSERT_EQ(s.downloads.size(), 2U);
        for (const FetchRequest& request : s.downloads) {
            EXPECT_EQ(request.address, source.address);
            EXPECT_EQ(request.extraAuthority, "ca.pem");
            EXPECT_EQ(request.file, chartFile);
        }
        EXPECT_EQ(s.questions.back(), noChartText("Der Server antwortet mit 500"));
        // The failed download is never read; only the successful one is.
        EXPECT_EQ(s.read, (std::vector<fs::path>{chartFile}));
    }
    {
        ScriptedDialogs s;
        // No scripted choices, so the first question is answered with Quit and the empty path
        // comes back.
        EXPECT_EQ(askForChart("fehlt", chartFile, ChartSource{}, s.dialogs()), fs::path());
        EXPECT_EQ(s.questions.size(), 1U);
        EXPECT_TRUE(s.read.empty());
    }
}

}  // namespace
}  // namespace pictorel
