// The local web server of the download tests (chart_server.py beside this
// file), serving the charts of one folder on 127.0.0.1. On Linux the test
// starts it and ends it; under Wine the test script starts it and names it
// in PICTOREL_CHART_SERVER ("PID HTTP_PORT HTTPS_PORT CA_FILE", the CA file
// as a Windows path).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

namespace pictorel::testing {

class ChartServer {
public:
    // Serves `folder`; ok() is false (with why()) when no server runs.
    explicit ChartServer(const std::filesystem::path& folder)
    {
        if (const char* given = std::getenv("PICTOREL_CHART_SERVER")) {
            read(given);
            return;
        }
#ifdef _WIN32
        static_cast<void>(folder);
        m_why = "PICTOREL_CHART_SERVER is not set (tools/test-windows.sh sets it)";
#else
        const std::string script =
            (std::filesystem::path(PICTOREL_FIXTURES).parent_path() / "support" / "chart_server.py")
                .string();
        const std::string command = "exec python3 '" + script + "' '" + folder.string() + "'";
        m_pipe = ::popen(command.c_str(), "r");
        char line[4096] = {};
        if (m_pipe == nullptr || std::fgets(line, sizeof line, m_pipe) == nullptr) {
            m_why = "the test server did not start";
            return;
        }
        read(line);
#endif
    }
    ~ChartServer()
    {
#ifndef _WIN32
        if (m_pipe != nullptr) {
            if (m_pid > 0) {
                ::kill(m_pid, SIGTERM);
            }
            ::pclose(m_pipe);
        }
#endif
    }
    ChartServer(const ChartServer&) = delete;
    ChartServer& operator=(const ChartServer&) = delete;

    bool ok() const { return m_httpPort != 0; }
    const std::string& why() const { return m_why; }
    // "http://127.0.0.1:PORT/KIND/NAME", or https:// with `secure`.
    std::string address(const std::string& kind, const std::string& name = "full-emoji-list.html",
                        bool secure = false) const
    {
        return std::string(secure ? "https" : "http") +
               "://127.0.0.1:" + std::to_string(secure ? m_httpsPort : m_httpPort) + "/" + kind +
               "/" + name;
    }
    std::string logAddress() const
    {
        return "http://127.0.0.1:" + std::to_string(m_httpPort) + "/log";
    }
    const std::filesystem::path& authority() const { return m_authority; }
    // An authority that did not sign the server's certificate.
    std::filesystem::path otherAuthority() const { return m_authority.parent_path() / "other.pem"; }

private:
    void read(const std::string& line)
    {
        std::istringstream in(line);
        std::string authority;
        in >> m_pid >> m_httpPort >> m_httpsPort;
        std::getline(in >> std::ws, authority);
        while (!authority.empty() && (authority.back() == '\n' || authority.back() == '\r')) {
            authority.pop_back();
        }
        m_authority = authority;
        if (!ok()) {
            m_why = "the test server named no port";
        }
    }

    std::FILE* m_pipe = nullptr;
    int m_pid = 0;
    int m_httpPort = 0;
    int m_httpsPort = 0;
    std::filesystem::path m_authority;
    std::string m_why;
};

// A suite whose tests share one server of the test charts (a list and its
// skin-tone page); each test is skipped, with the reason, when none runs.
class ChartServerTest : public ::testing::Test {
protected:
    static inline const std::filesystem::path chartFolder =
        std::filesystem::path(PICTOREL_FIXTURES) / "skin-tones";

    static void SetUpTestSuite() { server = new ChartServer(chartFolder); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        if (!server->ok()) {
            GTEST_SKIP() << server->why();
        }
    }

    static inline ChartServer* server = nullptr;
};

}  // namespace pictorel::testing
