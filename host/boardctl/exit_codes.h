// Exit codes of boardctl.
#ifndef HOST_BOARDCTL_EXIT_CODES_H
#define HOST_BOARDCTL_EXIT_CODES_H

#include <stdexcept>
#include <string>

namespace boardctl {

enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 2,      // command line not understood
    kExitLoad = 3,       // a library did not load or the board did not configure
    kExitBadItem = 4,    // unknown item or malformed value
    kExitItemFailed = 5, // the item answered a failure code
};

// A failure that ends the run with its exit code; main prints the message.
class Failure : public std::runtime_error {
public:
    Failure(ExitCode code, const std::string &message) : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

private:
    ExitCode code_;
};

} // namespace boardctl

#endif
