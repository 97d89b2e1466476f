// The table of pictorel-cli's commands and options, which the parser, the
// help text and the completion script all read.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/CommandLine.h"

namespace pictorel {

// Thrown by --completion's callback: the script is wanted, not a command.
struct CompletionWanted {};

// Defines every command and option on `app`; parsing stores what they are
// given in `options`, and a value an option refuses throws
// CLI::ValidationError whose text after "NAME: " is the German message.
void defineCommandLine(CLI::App& app, CommandLineOptions& options);

// The commands (vendors, export, fetch, font-install) in the order defined.
std::vector<const CLI::App*> commandsOf(const CLI::App& app);

// Every option of a command but -h/--help, those of its option groups first.
std::vector<const CLI::Option*> optionsOf(const CLI::App& command);

// The type name of an option that takes a file or a folder; the completion
// script offers file names or folder names for them.
inline constexpr char fileValue[] = "DATEI";
inline constexpr char folderValue[] = "ORDNER";

}  // namespace pictorel
