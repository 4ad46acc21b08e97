#include "tools/common/real_machine.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "tools/common/exit_codes.h"
#include "tools/common/shared_library.h"

namespace tools {
namespace {

// Why this machine is not the board of the description the library will
// use ("found ..., expected ..."); nothing when it is.
std::optional<std::string> IdentityMismatch()
{
    return std::nullopt; // BOARD-IDENTITY-PLACEHOLDER
}

void SetOrClear(const char *name, const std::string &value)
{
    if (value.empty())
        ::unsetenv(name);
    else
        ::setenv(name, value.c_str(), 1);
}

} // namespace

std::filesystem::path RealMachineFolder()
{
    return providers::ExecutableFolder() / ".." / "linux";
}

void PrepareRealMachine(const MachineOptions &options)
{
    SetOrClear("HWACC_ALLOW_WRITES", options.allowWrites ? "1" : "");
    SetOrClear("HWACC_RECORD",
               options.record.empty() ? std::string() : std::filesystem::absolute(options.record).string());
    if (options.machine != Machine::kReal || !options.allowWrites)
        return;
    if (const std::optional<std::string> mismatch = IdentityMismatch())
        throw Failure(kExitMachine, "--allow-writes refused: this machine is not the board this build is for (" +
                                        *mismatch + "); nothing was written");
}

} // namespace tools
