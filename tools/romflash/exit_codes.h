// Exit codes of romflash, and the failure that carries one to main.
#ifndef HOST_ROMFLASH_EXIT_CODES_H
#define HOST_ROMFLASH_EXIT_CODES_H

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace romflash {

enum ExitCode : int {
    kExitOk = 0,
    kExitInternal = 1,  // romflash itself failed unexpectedly
    kExitUsage = 2,     // command line not understood
    kExitLoad = 3,      // a library did not load
    kExitRefused = 4,   // the update library answered a failure code
    kExitFile = 5,      // a file could not be read or written, or is not what the command needs
    kExitBoard = 6,     // the board profile or state folder, or a command that needs the simulated board
    kExitOutput = 7,    // standard output could not be written
};

struct ExitCodeText {
    ExitCode code;
    const char *text;
};

constexpr std::array<ExitCodeText, 8> kExitCodeTexts{{
    {kExitOk, "done"},
    {kExitInternal, "romflash failed unexpectedly"},
    {kExitUsage, "usage: the command line was not understood"},
    {kExitLoad, "a library did not load"},
    {kExitRefused, "the update library answered a failure code"},
    {kExitFile, "a file could not be read or written, or has the wrong size"},
    {kExitBoard, "the simulated board: profile, state folder, or not the simulated board"},
    {kExitOutput, "standard output could not be written"},
}};

class Failure : public std::runtime_error {
public:
    Failure(ExitCode code, const std::string &message) : std::runtime_error(message), code_(code) {}
    ExitCode Code() const { return code_; }

private:
    ExitCode code_;
};

} // namespace romflash

#endif
