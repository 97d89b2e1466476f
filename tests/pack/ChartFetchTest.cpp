// Downloading charts from the local test server.
#include "pack/ChartFetch.h"

#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/Http.h"
#include "tests/support/ChartServer.h"
#include "tests/support/Scratch.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

// Fixture built on ChartServerTest's local server: each test gets a fresh scratch folder, the
// target path inside it, and the reference chart bytes that every successful download must
// reproduce byte for byte.
class ChartFetchTest : public ChartServerTest {
protected:
    // Points a request at the server route named by `kind`, over TLS when `secure`, saving into
    // the scratch folder; the one-second stall limit lets the "stall" route fail quickly instead
    // of holding the test up.
    FetchRequest request(const std::string& kind, bool secure = false) const
    {
        FetchRequest fetch;
        fetch.address = server->address(kind, "full-emoji-list.html", secure);
        fetch.file = file;
        fetch.stallSeconds = 1;
        return fetch;
    }

    // The server's log lines since the test began.
    std::string requestsSeen() const
    {
        // Fetches the server's log with the same httpGet client the product uses, appending each
        // body chunk as it arrives; tests search this text for "path range status" entries.
        std::string log;
        HttpRequest get;
        get.url = server->logAddress();
        HttpReceiver receiver;
        receiver.body = [&log](std::string_view bytes) {
            log += bytes;
            return true;
        };
        httpGet(get, receiver);
        return log;
    }

    // The message of the PictorelError that `fetch` throws.
    static std::string failure(const FetchRequest& fetch)
    {
        // Turns a thrown PictorelError into its message so cases can compare text; a fetch that
        // succeeds yields a marker that no expected message starts with, so such a case fails
        // visibly.
        try {
            fetchChart(fetch);
        } catch (const PictorelError& error) {
            return error.what();
        }
        return "(nothing thrown)";
    }

    // Declared before `file`, which is initialised from `scratch.root`; members are built in
    // declaration order, so swapping the two would read an unconstructed path.
    Scratch scratch;
    fs::path file = scratch.root / "full-emoji-list.html";
    // Read once from the fixture folder; every successful fetch must leave exactly these bytes in
    // `file`.
    const std::string chart = readAll(chartFolder / "full-emoji-list.html");
};

TEST_F(ChartFetchTest, FetchesTheChartPlainCompressedRedirectedAndOverTls)
{
    // One pass for each of the four ways named in the test, including TLS on the "charts" route.
    for (const auto& [kind, secure] :
         {std::pair{"plain", false}, {"charts", false}, {"redirect", false}, {"charts", true}}) {
        SCOPED_TRACE(std::string(kind) + (secure ? " over TLS" : ""));
        FetchRequest fetch = request(kind, secure);
        // The server's own authority is what lets the TLS pass succeed; the failure test shows
        // that no authority, or another one, ends in a certificate error.
        fetch.extraAuthority = server->authority();
        // Only the last progress report is kept: it must equal the full chart size, so the final
        // callback reports the whole body.
        std::uint64_t lastReceived = 0;
        fetch.progress = [&lastReceived](const FetchProgress& progress) {
            lastReceived = progress.received;
        };
        const FetchResult result = fetchChart(fetch);
        EXPECT_FALSE(result.unchanged);
        EXPECT_EQ(result.version, "16.0");
        EXPECT_EQ(readAll(file), chart);
        EXPECT_EQ(lastReceived, chart.size());
        // Success leaves just the chart and its ".fetch" companion, with no ".part" file behind.
        EXPECT_EQ(tree(scratch.root),
                  (std::set<std::string>{"full-emoji-list.html", "full-emoji-list.html.fetch"}));
        // Removed so the next pass downloads afresh instead of finding an existing chart, which on
        // the "charts" route may be answered as unchanged.
        fs::remove(file);
    }
}

TEST_F(ChartFetchTest, AnUnchangedChartIsNotFetchedAgain)
{
    fetchChart(request("charts"));
    // The second fetch of the same route must be answered with 304, which the server log records
    // as "path - 304", and must leave the stored chart as it was.
    const FetchResult again = fetchChart(request("charts"));
    EXPECT_TRUE(again.unchanged);
    EXPECT_EQ(readAll(file), chart);
    EXPECT_NE(requestsSeen().find("/charts/full-emoji-list.html - 304"), std::string::npos);
}

TEST_F(ChartFetchTest, ACutOrStalledDownloadResumesWhereItEnded)
{
    // Both routes send half the chart and then stop, by closing the connection or by falling
    // silent past the stall limit.
    for (const char* kind : {"cut", "stall"}) {
        SCOPED_TRACE(kind);
        // The first attempt fails with the resume wording, writes no chart and keeps a ".part"
        // file of exactly half the size.
        const std::string message = failure(request(kind));
        EXPECT_NE(message.find("setzt dort fort"), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(file));
        const fs::path part = scratch.root / "full-emoji-list.html.part";
        ASSERT_EQ(fs::file_size(part), chart.size() / 2);
        // The retry must ask only for the rest: for a 1000-byte chart the log shows "bytes=500-
        // 206", and the part file is gone afterwards.
        fetchChart(request(kind));
        EXPECT_EQ(readAll(file), chart);
        EXPECT_FALSE(fs::exists(part));
        const std::string range = "/" + std::string(kind) + "/full-emoji-list.html bytes=" +
                                  std::to_string(chart.size() / 2) + "- 206";
        EXPECT_NE(requestsSeen().find(range), std::string::npos);
        fs::remove(file);
    }
}

// Cancelled while the server is silent: the client asks while it waits, and
// ends long before the stall timeout.
TEST_F(ChartFetchTest, ACancelledDownloadKeepsWhatArrived)
{
    FetchRequest fetch = request("stall");
    // Thirty seconds rules out the stall timeout, so the ending below can only come from `goOn`.
    fetch.stallSeconds = 30;
    std::optional<std::chrono::steady_clock::time_point> arrived;
    fetch.progress = [&arrived](const FetchProgress&) {
        arrived = std::chrono::steady_clock::now();
    };
    // `goOn` says yes until the first progress report and for one second after the latest one, so
    // it turns false only while the server is silent mid-download.
    fetch.goOn = [&arrived] {
        return !arrived || std::chrono::steady_clock::now() - *arrived < std::chrono::seconds(1);
    };
    EXPECT_EQ(failure(fetch),
              "Herunterladen abgebrochen. Der geladene Teil bleibt erhalten; der nächste Versuch "
              "setzt dort fort.");
    // Cancelling leaves no chart but keeps the partial ".part" file for the next attempt.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(scratch.root / "full-emoji-list.html.part"));
}

// Each failure says what happened and how to fetch the chart by hand, and
// leaves a chart already there as it was.
TEST_F(ChartFetchTest, FailuresNameTheCauseAndKeepTheChart)
{
    // Written before each case; every failure must leave this older chart untouched.
    const std::string old = "<html>an older chart</html>";
    const std::string byHand = " Von Hand: die Seite ";
    // One failure case: the address to fetch, the prefix the message must start with, and an
    // optional authority to trust, empty by default.
    struct Case {
        std::string address;
        std::string start;
        fs::path authority = {};
    };
    const Case cases[] = {
        {server->address("missing"),
         "Unter " + server->address("missing") + " gibt es die Seite nicht (HTTP 404)."},
        {server->address("error"), "Der Server 127.0.0.1:"},
        {server->address("login"), "Unter " + server->address("login") +
                                       " steht keine Emoji-Tabelle (keine Herstellerspalten); "},
        {server->address("huge"), "Datei " + fullPathText(file) + " ist größer als 2 GiB"},
        {server->address("plain", "full-emoji-list.html", true), "Das Zertifikat von 127.0.0.1:"},
        {server->address("plain", "full-emoji-list.html", true),
         "Das Zertifikat von 127.0.0.1:", server->otherAuthority()},
        {"http://unknown-host.invalid/full-emoji-list.html",
         "Der Name unknown-host.invalid kann nicht aufgelöst werden."},
        // A port nobody listens on: the server's own, closed.
        {"http://127.0.0.1:1/full-emoji-list.html", "Keine Verbindung zu 127.0.0.1:1."},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.address);
        // Rewritten each round, so a case that damaged the file cannot pass the next one's check.
        writeText(file, old);
        FetchRequest fetch = request("plain");
        fetch.address = one.address;
        fetch.extraAuthority = one.authority;
        const std::string message = failure(fetch);
        EXPECT_EQ(message.substr(0, one.start.size()), one.start) << message;
        // The size failure is the only case whose message need not tell the user how to fetch the
        // page by hand.
        if (!one.start.starts_with("Datei")) {
            EXPECT_NE(message.find(byHand + one.address + " im Browser"), std::string::npos)
                << message;
        }
        EXPECT_EQ(readAll(file), old);
        // Nothing else remains in the folder: no ".part" or ".fetch" file is left after a failure.
        EXPECT_EQ(tree(scratch.root), std::set<std::string>{"full-emoji-list.html"});
    }
}

// The scheme is matched without regard to case, and query and fragment are dropped; an address
// with no usable file name, such as a bare host, a trailing slash, a name with escaped spaces or
// "..", falls back to "full-emoji-list.html".
TEST(ChartAddressTest, WebAddressesAndTheirFileNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://unicode.org/emoji/charts/full-emoji-list.html", "full-emoji-list.html"},
        {"HTTP://example.org/x/full-emoji-modifiers.html?v=1#top", "full-emoji-modifiers.html"},
        {"https://unicode.org/emoji/charts/", "full-emoji-list.html"},
        {"https://unicode.org", "full-emoji-list.html"},
        {"http://example.org/Full%20Emoji%20List.html", "full-emoji-list.html"},
        {"http://example.org/..", "full-emoji-list.html"},
    };
    for (const auto& [address, name] : cases) {
        EXPECT_TRUE(isWebAddress(address)) << address;
        EXPECT_EQ(fileNameOfAddress(address), name) << address;
    }
    // Rejected: a plain file name, a scheme with a single slash, a scheme other than HTTP(S), and
    // a Windows path that merely contains "http".
    for (const char* file : {"full-emoji-list.html", "https:/unicode.org/x.html", "ftp://x/y.html",
                             "C:\\charts\\http.html"}) {
        EXPECT_FALSE(isWebAddress(file)) << file;
    }
}

}  // namespace
}  // namespace pictorel
