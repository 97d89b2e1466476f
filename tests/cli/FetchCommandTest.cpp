// pictorel-cli fetch, and --chart given an address, against the local test server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/ChartServer.h"
#include "tests/support/Scratch.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

// Each test gets a fresh Scratch folder, and every command runs with that folder as its working
// directory, so relative paths such as "charts" or "report.json" land inside it.
class FetchCommandTest : public ChartServerTest {
protected:
    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    // Runs the CLI and captures its stdout and stderr in files under the scratch root. It reads
    // them back, then deletes them so the folder holds only what the command itself wrote; the
    // file checks in the tests below depend on that.
    Run run(const std::vector<std::string>& args) const
    {
        const fs::path out = scratch.root / ".stdout";
        const fs::path err = scratch.root / ".stderr";
        const int status = runProgram(PICTOREL_CLI, args, scratch.root, out, err);
        Run result{status, readAll(out), readAll(err)};
        fs::remove(out);
        fs::remove(err);
        return result;
    }

    // The address of the folder the server serves as `kind`.
    static std::string folder(const std::string& kind)
    {
        // Cuts the list page's address after its last '/', so an address ending in "/x/list.html"
        // gives one ending in "/x/". With no '/', rfind gives npos, npos + 1 wraps to 0, and the
        // result is empty.
        const std::string list = server->address(kind);
        return list.substr(0, list.rfind('/') + 1);
    }

    Scratch scratch;
};

// The first run, with --skin-tones, must write both pages byte for byte as served and name the
// version it read. The second run, without that flag, must find the list unchanged and print only
// its full path as current.
TEST_F(FetchCommandTest, FetchesBothPagesIntoTheFolderThenFindsThemCurrent)
{
    const Run first = run({"fetch", "--skin-tones", "--out", "charts", "--from", folder("plain")});
    ASSERT_EQ(first.status, 0) << first.err;
    for (const char* name : {"full-emoji-list.html", "full-emoji-modifiers.html"}) {
        EXPECT_EQ(readAll(scratch.root / "charts" / name), readAll(chartFolder / name)) << name;
    }
    EXPECT_NE(first.out.find("full-emoji-list.html geladen (Emoji 16.0)."), std::string::npos)
        << first.out;
    const Run again = run({"fetch", "--out", "charts", "--from", folder("plain")});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out,
              fullPathText(scratch.root / "charts" / "full-emoji-list.html") + " ist aktuell.\n");
}

// A --chart address is downloaded into the working folder before the command runs. vendors then
// lists index, short title and name, tab-separated, and reports the chart's version on stderr.
TEST_F(FetchCommandTest, AChartAddressIsFetchedIntoTheCurrentFolderFirst)
{
    const Run vendors = run({"vendors", "--chart", server->address("charts")});
    ASSERT_EQ(vendors.status, 0) << vendors.err;
    EXPECT_EQ(vendors.out, "0\tGoog\tGoogle\n1\tTwtr\tTwitter\n");
    EXPECT_NE(vendors.err.find("Emoji-Version der Tabelle: 16.0"), std::string::npos);
    EXPECT_TRUE(fs::exists(scratch.root / "full-emoji-list.html"));

    // The same address given to export must carry the fetched page's version into the JSON report.
    const Run exported = run({"export", "--vendor", "0", "--report", "report.json", "--chart",
                              server->address("charts")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(nlohmann::json::parse(readAll(scratch.root / "report.json"))["chartVersion"], "16.0");
}

// For both failing kinds, the exit code is 1, stderr names the page to fetch by hand, and no list
// file is left behind.
TEST_F(FetchCommandTest, FailuresExitWithOneAndTheMessage)
{
    for (const char* kind : {"missing", "login"}) {
        const Run failed = run({"fetch", "--from", folder(kind)});
        EXPECT_EQ(failed.status, 1) << kind;
        EXPECT_NE(failed.err.find("Von Hand: die Seite " + folder(kind) + "full-emoji-list.html"),
                  std::string::npos)
            << failed.err;
        EXPECT_FALSE(fs::exists(scratch.root / "full-emoji-list.html"));
    }
    // A --from value that is a bare host path rather than a served address exits with 2, apart
    // from the 1 of a failed fetch.
    const Run wrong = run({"fetch", "--from", "unicode.org/emoji/charts"});
    EXPECT_EQ(wrong.status, 2);
}

}  // namespace
}  // namespace pictorel
