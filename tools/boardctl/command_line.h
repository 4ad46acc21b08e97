// The command line of boardctl: the commands, their arguments and the
// global options, which every command's help shows too.
#ifndef TOOLS_BOARDCTL_COMMAND_LINE_H
#define TOOLS_BOARDCTL_COMMAND_LINE_H

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/common/machine_options.h"

namespace boardctl {

struct Arguments {
    // Global options.
    bool trace = false;
    bool json = false;
    std::string libDir, module, board, state;
    tools::MachineOptions machine;
    // Command arguments.
    std::string command;
    std::string key, filter, device;
    std::vector<std::string> values; // set: the value, or a block item's key=value words
    std::vector<std::string> parts;  // get: a block item's key=value words
    std::vector<std::string> keys;
    bool all = false, raw = false, store = false, apply = false, csv = false, forget = false, names = false;
    double interval = 1.0;
    uint32_t count = 0;
    // serve
    int port = 9233;
    std::string listen;
    bool newTokens = false;
};

// The parser, bound to args.
void DefineCommandLine(CLI::App &app, Arguments &args);

// The tool's commands, value options and exit codes, for the parse.
const tools::ToolCommandLine &CommandLineFrame();

} // namespace boardctl

#endif
