#include "tools/boardctl/serve_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/common/exit_codes.h"

namespace boardctl {

void RunServeProgram(char **argv)
{
    // The folder of this program as the system ran it (through any link),
    // never one named by PATH or the caller.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw Failure(kExitLoad, "serve: cannot find boardctl's own folder: " + error.message());
    const std::string program = (self.parent_path() / "boardctl-serve").string();
    execv(program.c_str(), argv);
    throw Failure(kExitLoad, "serve: cannot run " + program + ": " + std::strerror(errno));
}

} // namespace boardctl
