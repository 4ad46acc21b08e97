#include "tools/common/real_machine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <optional>
#include <string>

#include "components/hwacc_linux/board_description.h"
#include "tools/common/exit_codes.h"
#include "tools/common/shared_library.h"

namespace tools {
namespace {

std::string Environment(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Why this machine is not the board of the description the library in
// folder will use (HWACC_BOARD, or its hwacc-board.conf): "found ...,
// expected ..."; nothing when it is.
std::optional<std::string> IdentityMismatch(const std::filesystem::path &folder)
{
    std::string file = Environment("HWACC_BOARD");
    if (file.empty())
        file = (folder / "hwacc-board.conf").string();
    hwacc_board::Description description;
    std::string reason;
    if (!hwacc_board::LoadDescription(file, description, reason))
        return "no board description: " + reason;
    hwacc_board::Identity found;
    if (!hwacc_board::ReadIdentity(Environment("HWACC_ROOT"), found, reason))
        return "its identity cannot be read: " + reason + "; expected \"" + description.identity.vendor + "\" \"" +
               description.identity.name + "\" (" + file + ")";
    if (!hwacc_board::Matches(description, found))
        return hwacc_board::MismatchText(description, found) + " (" + file + ")";
    return std::nullopt;
}

void SetOrClear(const char *name, const std::string &value)
{
    if (value.empty())
        ::unsetenv(name);
    else
        ::setenv(name, value.c_str(), 1);
}

// The real machine's libraries append to the trace (both write to it, and
// the first to write adds the header): a file there starts empty here. A
// path that is not a file (a pipe, a device) is written as it is.
void EmptyTraceFile(const std::string &path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw Failure(kExitBoard, "cannot record to " + path + ": " + std::strerror(errno));
    ::close(fd);
}

} // namespace

std::filesystem::path RealMachineFolder()
{
    return providers::ExecutableFolder() / ".." / "linux";
}

void PrepareRealMachine(const MachineOptions &options, const std::filesystem::path &folder)
{
    SetOrClear("HWACC_ALLOW_WRITES", options.allowWrites ? "1" : "");
    SetOrClear("HWACC_RECORD",
               options.record.empty() ? std::string() : std::filesystem::absolute(options.record).string());
    if (!options.record.empty())
        EmptyTraceFile(options.record);
    if (options.machine != Machine::kReal || !options.allowWrites)
        return;
    if (const std::optional<std::string> mismatch = IdentityMismatch(folder))
        throw Failure(kExitMachine, "--allow-writes refused: this machine is not the board this build is for (" +
                                        *mismatch + "); nothing was written");
}

} // namespace tools
