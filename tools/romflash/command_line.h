// The command line of romflash: the commands, their arguments, the
// options that set the caller id and the flags, and the global options.
#ifndef TOOLS_ROMFLASH_COMMAND_LINE_H
#define TOOLS_ROMFLASH_COMMAND_LINE_H

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/common/machine_options.h"

namespace romflash {

struct FlagOption {
    const char *option; // without the leading dashes
    uint32_t bit;
    const char *help;
};

// The flags a user passes by name.
const std::vector<FlagOption> &FlagOptions();

struct Arguments {
    bool json = false;
    bool noProgress = false;
    std::string libDir, library, board, state;
    tools::MachineOptions machine;
    std::string command;
    std::string input, output;
    std::string backup; // update --backup FILE
    std::string callerId = "0x0100";
    std::vector<std::string> flagNames; // filled from the flag options
    std::string rawFlags;               // --flags 0x...
};

void DefineCommandLine(CLI::App &app, Arguments &args);

// The flags word of the options given; throws CLI::ValidationError on a
// bad --flags value.
uint32_t FlagsWord(const Arguments &args);
uint32_t CallerIdValue(const Arguments &args);

// Names of the bits set in flags ("clear-nvram", ...; unnamed bits in hex).
std::vector<std::string> FlagNames(uint32_t flags);

// The tool's commands, value options and exit codes, for the parse.
const tools::ToolCommandLine &CommandLineFrame();

} // namespace romflash

#endif
