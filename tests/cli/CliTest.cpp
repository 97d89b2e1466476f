// pictorel-cli run as a separate program on charts written by the tests.
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "platform/Errors.h"
#include "tests/pack/ExportChart.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

class CliTest : public ::testing::Test {
protected:
    // Runs the program in the scratch folder, messages in the C locale,
    // after the shell command `setup` (a ulimit, say).
    CliRun runCli(const std::vector<std::string>& args, const std::string& program = PICTOREL_CLI,
                  const std::string& setup = "true") const
    {
        std::string command = "cd " + quote(scratch.root.string()) + " && " + setup +
                              " && LC_ALL=C " + quote(program);
        for (const std::string& arg : args) {
            command += " " + quote(arg);
        }
        const fs::path out = scratch.root / ".stdout";
        const fs::path err = scratch.root / ".stderr";
        command += " >" + quote(out.string()) + " 2>" + quote(err.string());
        const int status = std::system(command.c_str());
        CliRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readAll(out), readAll(err)};
        fs::remove(out);
        fs::remove(err);
        return run;
    }

    void writeChart(const std::string& html, const std::string& name = "full-emoji-list.html") const
    {
        writeText(scratch.root / name, html);
    }

    // The folder holds exactly these pictures of the column and their mapping.
    static void expectPack(const fs::path& folder, int column,
                           const std::vector<std::string>& anchors)
    {
        std::set<std::string> files{"emoticons.txt"};
        std::string mapping = "\xEF\xBB\xBF";
        for (const std::string& anchor : anchors) {
            files.insert(anchor + ".png");
            mapping += anchor + ".png = \"" +
                       (anchor == "263a" ? "\xE2\x98\xBA" : "\xF0\x9F\x98\x80") + "\"\r\n";
            EXPECT_EQ(readAll(folder / (anchor + ".png")), pictureBytes(anchor, column));
        }
        EXPECT_EQ(tree(folder), files);
        EXPECT_EQ(readAll(folder / "emoticons.txt"), mapping);
    }

    Scratch scratch;
};

const std::string twoRows = pictureRow("263a", 2) + pictureRow("1f600", 2);

TEST_F(CliTest, HelpAndWrongUsage)
{
    const CliRun help = runCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Aufruf:\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(runCli({"export", "--vendor", "0", "--help"}).out, help.out);

    // One line naming what is wrong, then the pointer to --help.
    const std::vector<std::pair<std::vector<std::string>, std::string>> wrong = {
        {{}, "Befehl fehlt (vendors oder export)."},
        {{"convert"}, "Unbekannter Befehl \"convert\" (erlaubt: vendors, export)."},
        {{"export"}, "export braucht --vendor oder --all."},
        {{"export", "--vendor", "0", "--all"}, "--vendor und --all schließen einander aus."},
        {{"export", "--vendor=", "--all"}, "--vendor und --all schließen einander aus."},
        {{"export", "--vendor"}, "Option --vendor braucht einen Wert."},
        {{"export", "--vendor", "0", "--mode", "utf8"},
         "Ungültiger Wert \"utf8\" für --mode (erlaubt: ucs2, ucs4)."},
        {{"export", "--vendor", "0", "--bogus"}, "Unbekannte Option --bogus."},
        {{"export", "--vendor", "0", "-x=1"}, "Unbekannte Option -x."},
        {{"export", "--all=yes"}, "Option --all nimmt keinen Wert (--all=yes)."},
        {{"vendors", "--vendor", "0"}, "Option --vendor gibt es für vendors nicht."},
        {{"--chart", "a", "vendors"}, "Option --chart muss nach dem Befehl stehen."},
        {{"export", "--all", "extra"}, "Unerwartetes Argument \"extra\"."},
        {{"export", "--all", "vendors"}, "Unerwartetes Argument \"vendors\"."},
        {{"export", "--vendor", "0", "--mode", "ucs2", "--mode", "ucs4"},
         "Option --mode ist mehrfach angegeben."},
        {{"vendors", "--chart", "a", "--chart=b"}, "Option --chart ist mehrfach angegeben."},
        {{"export", "--all", "--out", "a", "--out", "a"}, "Option --out ist mehrfach angegeben."},
        {{"export", "--vendor", "0", "--vendor", "1"}, "Option --vendor ist mehrfach angegeben."},
    };
    for (const auto& [args, message] : wrong) {
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(run.err, message + "\nMehr dazu: pictorel-cli --help\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CliTest, VendorsListsTheColumns)
{
    writeChart(chart({"Appl", "G&#246;g", ""}, twoRows));
    const CliRun run = runCli({"vendors"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "0\tAppl\n1\tG\xC3\xB6g\n2\t\n");

    writeChart("<table><tr><td>no vendors here</td></tr></table>", "plain.html");
    const CliRun none = runCli({"vendors", "--chart", "plain.html"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err.rfind("Keine Herstellerspalten", 0), 0u) << none.err;

    const CliRun missing = runCli({"vendors", "--chart=missing.html"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Datei " + (scratch.root / "missing.html").string() +
                               " kann nicht geöffnet werden. No such file or directory\n");
}

TEST_F(CliTest, ExportOneColumn)
{
    writeChart(chart({"Appl", "Goog"}, twoRows), "chart.html");
    struct Case {
        std::vector<std::string> Args;
        int column;
        std::vector<std::string> anchors;
    };
    const Case cases[] = {
        {{"--vendor", "1"}, 1, {"263a"}},
        {{"--vendor", "Goog", "--mode", "ucs4"}, 1, {"263a", "1f600"}},
        {{"--vendor=0", "--mode=ucs4"}, 0, {"263a", "1f600"}},
        {{"--vendor", "00000000001"}, 1, {"263a"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path out = scratch.root / "new" / std::to_string(n++);
        std::vector<std::string> args = {"export", "--chart", "chart.html", "--out", out.string()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "Ordner " + out.string() + " angelegt.\n" +
                               (c.column ? "Goog" : "Appl") + ": " +
                               std::to_string(c.anchors.size()) + " Bilder nach " + out.string() +
                               " geschrieben.\n");
        expectPack(out, c.column, c.anchors);
    }
}

TEST_F(CliTest, ExportFailures)
{
    writeChart(chart({"Appl", "Goog"}, twoRows + row("2600", {"<img src='short'>"})));
    const fs::path out = scratch.root / "out";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--vendor", "2"},
         "Herstellerspalte 2 gibt es nicht; die Tabelle hat 2 Spalten (0 bis 1).\n"},
        {{"--vendor", "99999999999999999999"},
         "Herstellerspalte 99999999999999999999 gibt es nicht; die Tabelle hat 2 Spalten (0 bis "
         "1).\n"},
        {{"--vendor", "0002"},
         "Herstellerspalte 0002 gibt es nicht; die Tabelle hat 2 Spalten (0 bis 1).\n"},
        {{"--vendor", "18446744073709551616"},
         "Herstellerspalte 18446744073709551616 gibt es nicht; die Tabelle hat 2 Spalten (0 "
         "bis 1).\n"},
        {{"--vendor", "Twtr"}, "Herstellerspalte \"Twtr\" gibt es nicht.\n"},
        {{"--vendor", "0"}, "Stream-Schreibfehler\n"},
    };
    for (const auto& [args, message] : cases) {
        std::vector<std::string> all = {"export", "--out", out.string()};
        all.insert(all.end(), args.begin(), args.end());
        const CliRun run = runCli(all);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message);
    }
}

TEST_F(CliTest, ExportAllColumnsIntoSafeFolders)
{
    struct Case {
        std::vector<std::string> titles;
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {{"Appl", "A/B", "", "..", "Appl"}, {"Appl", "A_B", "Spalte 2", "Spalte 3", "Appl (4)"}},
        // A name made for a taken one is never one taken already.
        {{"A", "A (2)", "A", "", ".", "..", "/", "_", "Spalte 3"},
         {"A", "A (2)", "A (3)", "Spalte 3", "Spalte 4", "Spalte 5", "_", "_ (7)", "Spalte 3 (8)"}},
    };
    for (const Case& c : cases) {
        const int columns = static_cast<int>(c.titles.size());
        writeChart(chart(c.titles, pictureRow("263a", columns)));
        fs::remove_all(scratch.root / "pack");
        const CliRun run = runCli({"export", "--all", "--out", "pack"});
        EXPECT_EQ(run.status, 0) << run.err;
        for (int k = 0; k < columns; ++k) {
            expectPack(scratch.root / "pack" / c.folders[k], k, {"263a"});
        }
        std::set<std::string> top;
        for (const auto& entry : fs::directory_iterator(scratch.root / "pack")) {
            top.insert(entry.path().filename().string());
        }
        EXPECT_EQ(top, std::set<std::string>(c.folders.begin(), c.folders.end()));
    }
}

TEST_F(CliTest, ExportAllRefusesColumnFoldersThatAreNoFolders)
{
    writeChart(chart({"Appl", "Goog"}, pictureRow("263a", 2)));
    fs::create_directory(scratch.root / "elsewhere");
    const fs::path out = scratch.root / "out";
    for (const bool link : {true, false}) {
        fs::remove_all(out);
        fs::create_directory(out);
        if (link) {
            fs::create_directory_symlink(scratch.root / "elsewhere", out / "Goog");
        } else {
            writeText(out / "Goog", "mine");
        }
        const CliRun run = runCli({"export", "--all", "--out", "out"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Ordner \"" + (out / "Goog").string() +
                               "\" kann nicht angelegt werden. File exists\n");
        expectPack(out / "Appl", 0, {"263a"});
        EXPECT_TRUE(fs::is_empty(scratch.root / "elsewhere"));
    }
    EXPECT_EQ(readAll(out / "Goog"), "mine");

    // The output folder itself is the user's choice and may be a link.
    fs::remove_all(out);
    fs::create_directory_symlink(scratch.root / "elsewhere", out);
    const CliRun run = runCli({"export", "--all", "--out", "out"});
    EXPECT_EQ(run.status, 0) << run.err;
    expectPack(scratch.root / "elsewhere" / "Goog", 1, {"263a"});
}

TEST_F(CliTest, OutOfMemoryNamesTheFile)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#else
    // Reading: a sparse file of 1 GiB needs 2 GiB of text.
    const fs::path big = scratch.root / "big.html";
    writeText(big, "");
    fs::resize_file(big, std::uintmax_t(1) << 30);
    const std::string limit = "ulimit -v 180000";
    const CliRun read = runCli({"vendors", "--chart", "big.html"}, PICTOREL_CLI, limit);
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(read.err, "Nicht genug Arbeitsspeicher, um Datei " + big.string() + " zu lesen.\n");

    // Exporting: a chart that fits, with a picture whose copies do not (a
    // reference in the value takes the decoded way, which copies it).
    writeChart(chart({"Appl"}, row("263a", {"<img src='data:image/png;base64,&amp;" +
                                            std::string(48 << 20, 'A') + "'>"})));
    const CliRun run = runCli({"export", "--vendor", "0", "--out", "out"}, PICTOREL_CLI, limit);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Nicht genug Arbeitsspeicher, um Datei \"" +
                           (scratch.root / "out" / "263a.png").string() + "\" zu erstellen.\n");
    EXPECT_EQ(tree(scratch.root / "out"), std::set<std::string>{});
#endif
}

TEST_F(CliTest, DefaultsToTheChartHereAndTheFolderBesideTheProgram)
{
    writeChart(chart({"Appl"}, twoRows));
    fs::create_directory(scratch.root / "bin");
    const fs::path program = scratch.root / "bin" / "pictorel-cli";
    fs::copy_file(PICTOREL_CLI, program);
    const CliRun run = runCli({"export", "--vendor", "0"}, program.string());
    EXPECT_EQ(run.status, 0) << run.err;
    expectPack(scratch.root / "bin" / "emoticons", 0, {"263a"});
}

}  // namespace
}  // namespace pictorel
