// Exit codes of the host tools, and the failure that carries one to main.
// 0-3, 6, 7, 10 and 11 mean the same in every tool; 4, 5, 8 and 9 are each
// tool's own.
#ifndef TOOLS_COMMON_EXIT_CODES_H
#define TOOLS_COMMON_EXIT_CODES_H

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

namespace tools {

inline constexpr int kExitOk = 0;
inline constexpr int kExitInternal = 1; // the tool itself failed unexpectedly
inline constexpr int kExitUsage = 2;    // command line not understood
inline constexpr int kExitLoad = 3;     // a library did not load, or is not what the tool needs
inline constexpr int kExitBoard =
    6; // the board profile or state folder, or a command that needs the simulated board
inline constexpr int kExitOutput = 7; // standard output could not be written
// The real machine: a command that writes without --allow-writes, or
// --allow-writes on a machine that is not the board this build is for.
inline constexpr int kExitMachine = 10;
inline constexpr int kExitReplay = 11; // a replayed trace and the run differ

struct ExitCodeText {
    int code;
    const char *text;
};

// A failure that ends the run with its exit code; main prints the message
// (and, with --json, an error object). result: the answer of the library
// call that failed, when the error object should carry it.
class Failure : public std::runtime_error {
public:
    Failure(int code, const std::string &message, std::optional<int> result = std::nullopt)
        : std::runtime_error(message), code_(code), result_(result)
    {
    }
    int Code() const { return code_; }
    std::optional<int> Result() const { return result_; }

private:
    int code_;
    std::optional<int> result_;
};

} // namespace tools

namespace boardctl {

using tools::Failure;
using tools::kExitBoard, tools::kExitInternal, tools::kExitLoad, tools::kExitMachine, tools::kExitOk,
    tools::kExitOutput, tools::kExitReplay, tools::kExitUsage;
inline constexpr int kExitBadItem = 4;     // unknown item or variable, or a value the item does not take
inline constexpr int kExitItemFailed = 5;  // the item answered a failure code
inline constexpr int kExitNotTaken = 8;    // a set answered, but its read-back shows the value did not take
inline constexpr int kExitNotRestored = 9; // restore: an entry could not be restored (the others were)
// A watch ended by a signal other than Ctrl-C: the shell's code for it.
inline constexpr int kExitHangUp = 129;     // SIGHUP (the terminal went away)
inline constexpr int kExitTerminated = 143; // SIGTERM

// For the help and the README.
inline constexpr std::array<tools::ExitCodeText, 14> kExitCodeTexts{{
    {kExitOk, "done"},
    {kExitInternal, "boardctl failed unexpectedly"},
    {kExitUsage, "usage: the command line was not understood"},
    {kExitLoad, "a library did not load, or the module registered no item"},
    {kExitBadItem, "unknown item or variable, or a value the item does not take"},
    {kExitItemFailed, "the item answered a failure code"},
    {kExitBoard, "the simulated board: profile, state folder, or not the simulated board; a trace file"},
    {kExitOutput, "standard output could not be written"},
    {kExitNotTaken, "a set was answered, but reading the item back shows the value did not take"},
    {kExitNotRestored, "restore: an entry could not be restored (each is named; the others were)"},
    {kExitMachine, "the real machine: a change without --allow-writes, or not the board this build is for"},
    {kExitReplay, "--replay: the run and the trace differ (the message names the trace's line)"},
    {kExitHangUp, "watch ended by SIGHUP (Ctrl-C ends it with 0)"},
    {kExitTerminated, "watch ended by SIGTERM"},
}};

} // namespace boardctl

namespace romflash {

using tools::Failure;
using tools::kExitBoard, tools::kExitInternal, tools::kExitLoad, tools::kExitMachine, tools::kExitOk,
    tools::kExitOutput, tools::kExitReplay, tools::kExitUsage;
inline constexpr int kExitRefused = 4; // the update library answered a failure code
inline constexpr int kExitFile = 5; // a file could not be read or written, or is not what the command needs
// The flash read back after an update does not hold what was written.
inline constexpr int kExitNotVerified = 8;
// A signal came while the work could not stop; the work was completed.
inline constexpr int kExitInterruptedAfterCompletion = 9;

inline constexpr std::array<tools::ExitCodeText, 12> kExitCodeTexts{{
    {kExitOk, "done"},
    {kExitInternal, "romflash failed unexpectedly"},
    {kExitUsage, "usage: the command line was not understood"},
    {kExitLoad, "a library did not load"},
    {kExitRefused, "the update library answered a failure code"},
    {kExitFile, "a file could not be read or written, or has the wrong size"},
    {kExitBoard, "the simulated board: profile, state folder, or not the simulated board; a trace file"},
    {kExitOutput, "standard output could not be written"},
    {kExitNotVerified, "the flash read back after the update differs from what was written"},
    {kExitInterruptedAfterCompletion, "interrupted after completion: a signal came during the work, which was done"},
    {kExitMachine, "the real machine: a change without --allow-writes, or not the board this build is for"},
    {kExitReplay, "--replay: the run and the trace differ (the message names the trace's line)"},
}};

} // namespace romflash

#endif
