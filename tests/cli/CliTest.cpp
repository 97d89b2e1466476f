// pictorel-cli run as a separate program on charts written by the tests.
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "platform/Errors.h"
#include "tests/app/ExportChart.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

class CliTest : public ::testing::Test {
protected:
    // Runs the program in the scratch folder, messages in the C locale.
    TRun Run(const std::vector<std::string>& args, const std::string& program = PICTOREL_CLI) const
    {
        std::string command =
            "cd " + Quote(Scratch.Root.string()) + " && LC_ALL=C " + Quote(program);
        for (const std::string& arg : args) {
            command += " " + Quote(arg);
        }
        const fs::path out = Scratch.Root / ".stdout";
        const fs::path err = Scratch.Root / ".stderr";
        command += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
        const int status = std::system(command.c_str());
        TRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
        fs::remove(out);
        fs::remove(err);
        return run;
    }

    void WriteChart(const std::string& html, const std::string& name = "full-emoji-list.html") const
    {
        WriteText(Scratch.Root / name, html);
    }

    // The folder holds exactly these pictures of the column and their mapping.
    static void ExpectPack(const fs::path& folder, int column,
                           const std::vector<std::string>& anchors)
    {
        std::set<std::string> files{"emoticons.txt"};
        std::string mapping = "\xEF\xBB\xBF";
        for (const std::string& anchor : anchors) {
            files.insert(anchor + ".png");
            mapping += anchor + ".png = \"" +
                       (anchor == "263a" ? "\xE2\x98\xBA" : "\xF0\x9F\x98\x80") + "\"\r\n";
            EXPECT_EQ(ReadAll(folder / (anchor + ".png")), PictureBytes(anchor, column));
        }
        EXPECT_EQ(Tree(folder), files);
        EXPECT_EQ(ReadAll(folder / "emoticons.txt"), mapping);
    }

    TScratch Scratch;
};

const std::string TwoRows = PictureRow("263a", 2) + PictureRow("1f600", 2);

TEST_F(CliTest, HelpAndWrongUsage)
{
    const TRun help = Run({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Out.rfind("Aufruf:\n", 0), 0u) << help.Out;
    EXPECT_EQ(help.Err, "");
    EXPECT_EQ(Run({"export", "--vendor", "0", "--help"}).Out, help.Out);

    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"convert"},
        {"export"},
        {"export", "--vendor", "0", "--all"},
        {"export", "--vendor"},
        {"export", "--vendor", "0", "--mode", "utf8"},
        {"export", "--vendor", "0", "--bogus"},
        {"export", "--all=yes"},
        {"vendors", "--vendor", "0"},
    };
    for (const auto& args : wrong) {
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(run.Err, help.Out);
        EXPECT_EQ(run.Out, "");
    }
}

TEST_F(CliTest, VendorsListsTheColumns)
{
    WriteChart(Chart({"Appl", "G&#246;g", ""}, TwoRows));
    const TRun run = Run({"vendors"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "0\tAppl\n1\tG\xC3\xB6g\n2\t\n");

    WriteChart("<table><tr><td>no vendors here</td></tr></table>", "plain.html");
    const TRun none = Run({"vendors", "--chart", "plain.html"});
    EXPECT_EQ(none.Status, 1);
    EXPECT_EQ(none.Err.rfind("Keine Herstellerspalten", 0), 0u) << none.Err;

    const TRun missing = Run({"vendors", "--chart=missing.html"});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(missing.Err, "Datei " + (Scratch.Root / "missing.html").string() +
                               " kann nicht geöffnet werden. No such file or directory\n");
}

TEST_F(CliTest, ExportOneColumn)
{
    WriteChart(Chart({"Appl", "Goog"}, TwoRows), "chart.html");
    struct TCase {
        std::vector<std::string> Args;
        int Column;
        std::vector<std::string> Anchors;
    };
    const TCase cases[] = {
        {{"--vendor", "1"}, 1, {"263a"}},
        {{"--vendor", "Goog", "--mode", "ucs4"}, 1, {"263a", "1f600"}},
        {{"--vendor=0", "--mode=ucs4"}, 0, {"263a", "1f600"}},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const fs::path out = Scratch.Root / "new" / std::to_string(n++);
        std::vector<std::string> args = {"export", "--chart", "chart.html", "--out", out.string()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out, "Ordner " + out.string() + " angelegt.\n" +
                               (c.Column ? "Goog" : "Appl") + ": " +
                               std::to_string(c.Anchors.size()) + " Bilder nach " + out.string() +
                               " geschrieben.\n");
        ExpectPack(out, c.Column, c.Anchors);
    }
}

TEST_F(CliTest, ExportFailures)
{
    WriteChart(Chart({"Appl", "Goog"}, TwoRows + Row("2600", {"<img src='short'>"})));
    const fs::path out = Scratch.Root / "out";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--vendor", "2"},
         "Herstellerspalte 2 gibt es nicht; die Tabelle hat 2 Spalten (0 bis 1).\n"},
        {{"--vendor", "99999999999999999999"},
         "Herstellerspalte 99999999999999999999 gibt es nicht; die Tabelle hat 2 Spalten (0 bis "
         "1).\n"},
        {{"--vendor", "Twtr"}, "Herstellerspalte \"Twtr\" gibt es nicht.\n"},
        {{"--vendor", "0"}, "Stream-Schreibfehler\n"},
    };
    for (const auto& [args, message] : cases) {
        std::vector<std::string> all = {"export", "--out", out.string()};
        all.insert(all.end(), args.begin(), args.end());
        const TRun run = Run(all);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, message);
    }
}

TEST_F(CliTest, ExportAllColumnsIntoSafeFolders)
{
    WriteChart(Chart({"Appl", "A/B", "", "..", "Appl"}, PictureRow("263a", 5)));
    const TRun run = Run({"export", "--all", "--out", "pack"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    const std::string folders[] = {"Appl", "A_B", "Spalte 2", "Spalte 3", "Appl (4)"};
    for (int k = 0; k < 5; ++k) {
        ExpectPack(Scratch.Root / "pack" / folders[k], k, {"263a"});
    }
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(Scratch.Root / "pack")) {
        top.insert(entry.path().filename().string());
    }
    EXPECT_EQ(top, std::set<std::string>(std::begin(folders), std::end(folders)));
}

TEST_F(CliTest, DefaultsToTheChartHereAndTheFolderBesideTheProgram)
{
    WriteChart(Chart({"Appl"}, TwoRows));
    fs::create_directory(Scratch.Root / "bin");
    const fs::path program = Scratch.Root / "bin" / "pictorel-cli";
    fs::copy_file(PICTOREL_CLI, program);
    const TRun run = Run({"export", "--vendor", "0"}, program.string());
    EXPECT_EQ(run.Status, 0) << run.Err;
    ExpectPack(Scratch.Root / "bin" / "emoticons", 0, {"263a"});
}

}  // namespace
}  // namespace pictorel
