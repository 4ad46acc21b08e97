// Exit codes of boardctl, and the failure that carries one to main.
#ifndef HOST_BOARDCTL_EXIT_CODES_H
#define HOST_BOARDCTL_EXIT_CODES_H

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

namespace boardctl {

enum ExitCode : int {
    kExitOk = 0,
    kExitInternal = 1,   // boardctl itself failed unexpectedly
    kExitUsage = 2,      // command line not understood
    kExitLoad = 3,       // a library did not load, or the module is not a plug-in
    kExitBadItem = 4,    // unknown item or variable, or a value the item does not take
    kExitItemFailed = 5, // the item answered a failure code
    kExitBoard = 6,      // the board profile or state folder, or a command that needs the simulated board
    kExitOutput = 7,     // standard output could not be written
};

struct ExitCodeText {
    ExitCode code;
    const char *text;
};

// For the help and the README.
constexpr std::array<ExitCodeText, 8> kExitCodeTexts{{
    {kExitOk, "done"},
    {kExitInternal, "boardctl failed unexpectedly"},
    {kExitUsage, "usage: the command line was not understood"},
    {kExitLoad, "a library did not load, or the module registered no item"},
    {kExitBadItem, "unknown item or variable, or a value the item does not take"},
    {kExitItemFailed, "the item answered a failure code"},
    {kExitBoard, "the simulated board: profile, state folder, or not the simulated board"},
    {kExitOutput, "standard output could not be written"},
}};

// A failure that ends the run with its exit code; main prints the message
// (and, with --json, an error object). result: the item's answer, for
// kExitItemFailed.
class Failure : public std::runtime_error {
public:
    Failure(ExitCode code, const std::string &message, std::optional<int> result = std::nullopt)
        : std::runtime_error(message), code_(code), result_(result)
    {
    }
    ExitCode Code() const { return code_; }
    std::optional<int> Result() const { return result_; }

private:
    ExitCode code_;
    std::optional<int> result_;
};

} // namespace boardctl

#endif
