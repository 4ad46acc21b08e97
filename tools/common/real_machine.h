// The real machine's side of the board set-up: where its libraries are,
// and what its hardware-access library is told through the environment
// before it loads (writes enabled, the trace to record), with the board's
// identity checked first when writes are asked for.
#ifndef TOOLS_COMMON_REAL_MACHINE_H
#define TOOLS_COMMON_REAL_MACHINE_H

#include <filesystem>

#include "tools/common/machine_options.h"

namespace tools {

// The real machine's hardware-access and OS-services libraries.
std::filesystem::path RealMachineFolder();

// Sets or clears what the real machine's hardware-access library reads from
// the environment, so that only this command line enables writes or a
// trace. With --machine real and --allow-writes: Failure(kExitMachine)
// saying what was found and what was expected when this machine is not the
// board of the board description the library in folder will use. On
// Windows --machine real is a usage error.
void PrepareRealMachine(const MachineOptions &options, const std::filesystem::path &folder);

} // namespace tools

#endif
