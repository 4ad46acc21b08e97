// Loads, in order, the hardware-access and OS-services providers, the item
// host library and the plug-in, so that the plug-in's soname dependencies
// bind to the providers already loaded.
#ifndef HOST_BOARDCTL_MODULE_LOADER_H
#define HOST_BOARDCTL_MODULE_LOADER_H

#include <filesystem>
#include <optional>
#include <string>

#include "debug_trace.h"
#include "item_client.h"

namespace boardctl {

struct LoadOptions {
    std::filesystem::path exeDir;                // folder of the boardctl executable
    std::optional<std::filesystem::path> libDir; // providers; default <exeDir>/../sim
    std::optional<std::filesystem::path> module; // default <exeDir>/../lib/libboardctl32.so
    std::optional<std::string> board;            // simulated board profile
    std::optional<std::string> state;            // simulated board state folder
    DebugTrace *trace = nullptr;                 // collect the debug texts
};

struct LoadedModule {
    itemhost::ItemhubApi itemhub;
    bool traceAvailable = false;
};

// Throws Failure (kExitLoad, kExitUsage) naming what did not load and why.
// The libraries stay loaded for the life of the process.
LoadedModule LoadModule(const LoadOptions &options);

// Stops the debug sink set by LoadModule, before the trace goes away.
void StopTrace();

} // namespace boardctl

#endif
