/*
 * On Windows, gives the program's own folder as the real machine's folder and answers a request
 * for the real machine with a usage error, whatever the other options say.
 */
#include "tools/common/real_machine.h"

#include "tools/common/exit_codes.h"
#include "tools/common/shared_library.h"

namespace tools {

std::filesystem::path RealMachineFolder()
{
    return providers::ExecutableFolder();
}

void PrepareRealMachine(const MachineOptions &options, const std::filesystem::path &folder)
{
    (void)folder;
    if (options.machine == Machine::kReal)
        throw Failure(kExitUsage, "--machine real is for Linux; on Windows the board maker's Hwacc.dll is the real "
                                  "machine: give its folder with --lib-dir");
}

} // namespace tools
