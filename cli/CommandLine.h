// pictorel-cli's command line: its options, their checks and the commands they run.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pack/PackEngine.h"
#include "pack/PackFormats.h"
#include "pack/VendorColumns.h"

namespace pictorel {

enum class Command { Vendors, Export };

// Everything the command line asked for, already checked. Each option sets
// one field; an option that may be given several times gets a vector.
struct CommandLineOptions {
    Command command = Command::Vendors;
    // --vendor: indexes (leading zeros allowed) or titles, resolved on the chart.
    std::vector<std::string> vendors;
    // --all: every column, each into its own subfolder of the output folder.
    bool all = false;
    // --mode ucs4
    bool ucs4 = false;
    // --chart; empty for chartFileName. Several charts' rows form one pack.
    std::vector<std::filesystem::path> charts;
    // --out; empty for the folder beside the program.
    std::optional<std::filesystem::path> out;

    // The pack options; any of them, or several columns or charts, take the
    // pack engine instead of the plain export.
    // --format, with --preview's html added.
    std::optional<PackFormatSet> formats;
    bool aliases = false;
    std::optional<SkinTones> skinTones;
    // --report: the report as JSON into this file.
    std::optional<std::filesystem::path> report;
    // --size, in the order given.
    std::vector<int> sizes;
    bool png = false;
    bool preview = false;

    bool needsPackEngine() const;
};

// Wrong use of the command line; what() is one German sentence naming the
// option or argument at fault.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The German usage text that --help prints.
extern const char commandLineUsage[];

// Exit codes: done, failed on the way, wrong use.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

// Whether any argument (after the program's name) is exactly "--help".
bool asksForHelp(const std::vector<std::string>& args);

// Checks the arguments after the program's name and gives the options they
// ask for; throws UsageError at the first fault.
CommandLineOptions parseCommandLine(const std::vector<std::string>& args);

// What pictorel-cli does with the arguments after its name: listings and
// progress go to `out`, messages to `err` (one line each). Returns the exit code.
int runCommandLine(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace pictorel
