// Loads, in order, the board's providers, the item host library and the
// plug-in, so that the plug-in's imports bind to the libraries already
// loaded. With the simulated board's providers, configures the board first
// and passes its notices on.
#ifndef TOOLS_BOARDCTL_MODULE_LOADER_H
#define TOOLS_BOARDCTL_MODULE_LOADER_H

#include <filesystem>
#include <optional>
#include <string>

#include "tools/boardctl/board_command.h"
#include "tools/boardctl/debug_trace.h"
#include "tools/common/machine_options.h"
#include "tools/item_client/item_client.h"
#include "include/simboard_control.h"

namespace boardctl {

struct LoadOptions {
    std::optional<std::filesystem::path> libDir; // providers; default providers::DefaultProviderFolder()
    std::optional<std::filesystem::path> module; // default the plug-in in providers::DefaultLibraryFolder()
    std::optional<std::string> board;            // simulated board profile
    std::optional<std::string> state;            // simulated board state folder
    DebugTrace *trace = nullptr;                 // collect the debug texts
    tools::MachineOptions machine;
    bool json = false;
};

struct LoadedModule {
    itemhost::ItemhubApi itemhub;
    bool traceAvailable = false;
    // The simulated firmware's variables; null with other providers.
    decltype(&SimBoard_ForEachVariable) forEachVariable = nullptr;
    // Moves the simulated board's clock; null with other providers.
    decltype(&SimBoard_AdvanceClock) advanceClock = nullptr;
    // Forgets the simulated board's log of accesses; null with other providers.
    decltype(&SimBoard_ClearAccessLog) clearAccessLog = nullptr;
    // The simulated board's devices; null with other providers.
    BoardDump boardDump;
};

// Throws Failure naming what did not load and why: kExitLoad for the
// libraries and a module that registers no item, kExitBoard for the board.
// The libraries stay loaded for the life of the process.
LoadedModule LoadModule(const LoadOptions &options);

// Stops the debug capture and the notice receiver set by LoadModule, before
// what they write to goes away.
void StopReceivers();

} // namespace boardctl

#endif
