/*
 * Places per-user fonts under the XDG base folders: the font folder comes from $XDG_DATA_HOME, and
 * registering writes a fontconfig file under $XDG_CONFIG_HOME that names the family as the strong
 * preferred emoji font. The file's name is made from the installed font's stem, so registering and
 * unregistering the same font find the same file. The family only goes into the file's content, so
 * unregistering ignores it. Refreshing runs fc-cache on the user font folder in a child process
 * and waits for it.
 */
#include "platform/FontInstall.h"

#include <cstdlib>

#include <spawn.h>
#include <sys/wait.h>

#include "platform/Errors.h"
#include "platform/OutputFile.h"

extern char** environ;

namespace pictorel {

namespace {

// $NAME when set to an absolute path, else ~/`fallback`, as the XDG base
// directories have it.
std::filesystem::path baseFolder(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // Only absolute values count: XDG_DATA_HOME=data, or an empty value, falls back to the home
    // folder.
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    // Without an absolute HOME no fallback can be built, so the variable's name goes into the
    // error.
    if (home == nullptr || home[0] != '/') {
        throw unknownFolderError(name);
    }
    return std::filesystem::path(home) / fallback;
}

// Fontconfig reads every file of this folder (its own 50-user.conf includes
// it) before the system's emoji choices in 60-generic.conf.
std::filesystem::path preferenceFile(const std::filesystem::path& installed)
{
    // Example: installed /x/Emoji.ttf gives
    // $XDG_CONFIG_HOME/fontconfig/conf.d/90-pictorel-Emoji.conf; two fonts with the same stem
    // share one file.
    return baseFolder("XDG_CONFIG_HOME", ".config") / "fontconfig" / "conf.d" /
           ("90-pictorel-" + installed.stem().string() + ".conf");
}

// Escapes only the three characters that matter in element text; the family sits between family
// tags, not in an attribute, so quotes pass unchanged.
std::string xmlEscaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == '&') {
            escaped += "&amp;";
        } else if (c == '<') {
            escaped += "&lt;";
        } else if (c == '>') {
            escaped += "&gt;";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::filesystem::path userFontFolder()
{
    return baseFolder("XDG_DATA_HOME", ".local/share") / "fonts";
}

std::vector<std::string> registerUserFont(const std::filesystem::path& installed,
                                          const std::string& family)
{
    const std::filesystem::path preference = preferenceFile(installed);
    std::error_code error;
    // conf.d may not exist yet; an existing folder is no error, and a failure is reported with the
    // config file's path.
    std::filesystem::create_directories(preference.parent_path(), error);
    if (error) {
        throw fileCreateError(preference, error.value());
    }
    const std::string text =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
        "<!-- Written by pictorel-cli font-install, which takes it back on uninstalling. -->\n"
        "<fontconfig>\n"
        "  <alias binding=\"strong\">\n"
        "    <family>emoji</family>\n"
        "    <prefer><family>" +
        xmlEscaped(family) +
        "</family></prefer>\n"
        "  </alias>\n"
        "</fontconfig>\n";
    OutputFolder(preference.parent_path())
        .writeFile(preference.filename().string(), text.data(), text.size());
    return {fontPreferenceText(preference)};
}

std::vector<std::string> unregisterUserFont(const std::filesystem::path& installed,
                                            const std::string&)
{
    const std::filesystem::path preference = preferenceFile(installed);
    std::error_code error;
    // remove() returns true only when a file was deleted; a missing file gives false without an
    // error, so nothing is reported.
    if (std::filesystem::remove(preference, error)) {
        return {removedText(preference)};
    }
    if (error) {
        throw removeError(preference, error.value());
    }
    return {};
}

std::string refreshUserFonts()
{
    std::string program = "fc-cache";
    std::string folder = userFontFolder().string();
    // The child's argument vector: program name, then the folder to rescan, ended by null. The
    // strings are non-const copies because posix_spawnp takes char*.
    char* arguments[] = {program.data(), folder.data(), nullptr};
    pid_t child = 0;
    int status = 0;
    // posix_spawnp searches PATH for fc-cache; when it cannot be started, the not-refreshed line
    // is returned instead of an error.
    if (posix_spawnp(&child, "fc-cache", nullptr, nullptr, arguments, environ) == 0) {
        // Repeats while waitpid fails, for example when a signal interrupts it, so the status is
        // read only after the child ended.
        while (waitpid(child, &status, 0) < 0) {
        }
        // Only a normal exit with code 0 counts as refreshed; a crash or a nonzero code gives the
        // other text.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            return fontCacheRefreshedText;
        }
    }
    return fontCacheNotRefreshedText;
}

}  // namespace pictorel
