// pictorel-cli's command line: its options, their checks and the commands they run.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pack/ChartFetch.h"
#include "pack/PackEngine.h"
#include "pack/PackFormats.h"

namespace pictorel {

enum class Command { Vendors, Export, Fetch, FontInstall, Help, Version, Completion };

// Everything the command line asked for, already checked. Each option sets
// one field; an option that may be given several times gets a vector.
struct CommandLineOptions {
    Command command = Command::Vendors;
    // --vendor, commas splitting lists: indexes, titles or words that a title
    // abbreviates, resolved on the chart.
    std::vector<std::string> vendors;
    // --all: every column, each into its own subfolder of the output folder.
    bool all = false;
    // --mode ucs4
    bool ucs4 = false;
    // --chart; empty for chartFileName. Several charts' rows form one pack.
    std::vector<std::filesystem::path> charts;
    // Per chart the http(s) address it was given as (a path would lose its
    // "//" on Windows), else empty.
    std::vector<std::string> chartAddresses;
    // --out, relative to the current folder.
    std::filesystem::path out = "emoticons";

    // The pack options: what the window's export never asks for.
    // --format, with --preview's html added.
    std::optional<PackFormatSet> formats;
    bool aliases = false;
    std::optional<SkinTones> skinTones;
    // --report: the report as JSON into this file.
    std::optional<std::filesystem::path> report;
    // --size, in the order given.
    std::vector<int> sizes;
    // --filter: how the pictures are scaled to the sizes.
    PictureFilter filter = defaultPictureFilter;
    bool png = false;
    bool preview = false;
    // --name: the pack's name in every index file that has one.
    std::optional<std::string> name;
    // --prune: remove an earlier export's pictures that the pack does not list.
    bool prune = false;

    // --quiet: nothing on standard output but listings.
    bool quiet = false;
    // --progress: the progress line even when standard error is no terminal.
    bool progress = false;

    // fetch: the folder the charts go to (--out), the address of the folder
    // they come from (--from), and whether the page with skin tones comes too.
    std::filesystem::path fetchFolder = ".";
    std::string fetchFrom = chartFolderAddress;
    bool fetchSkinTones = false;
    // font-install: the font file, and --uninstall.
    std::filesystem::path fontFile;
    bool uninstall = false;

    // --completion: the shell whose completion script to print.
    std::string completionShell;

    // Whether the call asks no more than the window's export does: one
    // column of one chart (or --all), no pack option.
    bool plainExport() const;
};

// Wrong use of the command line; what() is one German sentence naming the
// option or argument at fault.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exit codes: done, failed on the way, wrong use.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

// Checks the arguments after the program's name and gives the options they
// ask for; throws UsageError at the first fault. -h/--help, --version and
// --completion give Command::Help, Version and Completion.
CommandLineOptions parseCommandLine(const std::vector<std::string>& args);

// The German text that --help prints: usage, every option by command, where
// the chart comes from and the exit codes.
std::string commandLineHelp();

// The manual page in German (roff): usage, description, every option by
// command, examples, exit codes, read off the same table as the help.
std::string manualPage();

// A completion script for `shell` ("bash"), generated from the same options;
// empty for a shell it does not know.
std::string completionScript(const std::string& shell);

// font-install: copies the font into the user's font folder and makes the
// system take it first for emoji, or with --uninstall removes both. Lines go
// to `out`; throws PictorelError (German) on failure.
int runFontInstall(const CommandLineOptions& options, std::FILE* out);

// What pictorel-cli does with the arguments after its name: listings and
// the summary go to `out`, messages and the progress line to `err`.
// Returns the exit code.
int runCommandLine(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace pictorel
