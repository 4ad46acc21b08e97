// Which machine a tool runs against (the simulated board or the real one),
// whether it may write to it, and the hardware-access trace it records or
// replays: the options both tools share, and what they mean before anything
// is loaded.
#ifndef TOOLS_COMMON_MACHINE_OPTIONS_H
#define TOOLS_COMMON_MACHINE_OPTIONS_H

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

namespace tools {

enum class Machine { kSimulated, kReal };

struct MachineOptions {
    Machine machine = Machine::kSimulated;
    bool allowWrites = false;
    std::string record; // trace file to write; empty: none
    std::string replay; // trace file to replay on the simulated board; empty: none
};

// --machine, --allow-writes, --record, --replay, in group.
void AddMachineOptions(CLI::App *app, MachineOptions &options, const char *group);

// The value options among them, for the command-word search.
inline constexpr std::string_view kMachineValueOptions[] = {"--machine", "--record", "--replay"};

// Failure(kExitMachine) before anything is loaded when the command changes
// the board (what: "set changes a setting") on the real machine without
// --allow-writes.
void RequireWritesAllowed(const MachineOptions &options, std::string_view command, std::string_view what);

} // namespace tools

#endif
