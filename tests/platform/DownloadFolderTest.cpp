#include "platform/DownloadFolder.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/Scratch.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

// Windows' own folder is asked of the system; the window's test under Wine
// moves it and finds a chart there.
#ifndef _WIN32
TEST(DownloadFolderTest, TheDownloadsFolderIsTheOneTheUserDirsName)
{
    const fs::path home = "/home/u";
    const struct {
        const char* userDirs;
        fs::path folder;
    } cases[] = {
        {"", home / "Downloads"},
        {"# "
         "comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOWNLOAD_DIR=\"$HOME/"
         "Herunterladen\"\n",
         home / "Herunterladen"},
        {"  XDG_DOWNLOAD_DIR=\"/daten/ablage\"", "/daten/ablage"},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"", home},
        {"# XDG_DOWNLOAD_DIR=\"/alt\"\n", home / "Downloads"},
        // Neither $HOME nor absolute, or not closed: not taken.
        {"XDG_DOWNLOAD_DIR=\"ablage\"", home / "Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOMEX/a\"", home / "Downloads"},
        {"XDG_DOWNLOAD_DIR=\"/offen", home / "Downloads"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(downloadFolderOf(c.userDirs, home), c.folder) << c.userDirs;
    }
}

// The user dirs are read from XDG_CONFIG_HOME when it is absolute, else from
// ~/.config.
TEST(DownloadFolderTest, TheUserDirsAreReadWhereXdgPutsThem)
{
    Scratch scratch;
    const fs::path home = scratch.root;
    const char* given = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> saved =
        given == nullptr ? std::nullopt : std::optional<std::string>(given);
    fs::create_directories(home / ".config");
    fs::create_directories(home / "elsewhere");
    writeText(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n");
    writeText(home / "elsewhere" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/ablage\"\n");

    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(downloadFolder(home), home / "Herunterladen");
    ::setenv("XDG_CONFIG_HOME", (home / "elsewhere").c_str(), 1);
    EXPECT_EQ(downloadFolder(home), "/ablage");
    ::setenv("XDG_CONFIG_HOME", "elsewhere", 1);
    EXPECT_EQ(downloadFolder(home), home / "Herunterladen");
    ::setenv("XDG_CONFIG_HOME", (home / "missing").c_str(), 1);
    EXPECT_EQ(downloadFolder(home), home / "Downloads");

    if (saved) {
        ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}
#endif

}  // namespace
}  // namespace pictorel
