// boardctl serve: loads nothing itself; over the items the plug-in
// registered, serves the page, the JSON API, the stream of samples and the
// metrics on this machine until Ctrl-C or SIGTERM.
#ifndef TOOLS_BOARDCTL_SERVE_SERVE_COMMAND_H
#define TOOLS_BOARDCTL_SERVE_SERVE_COMMAND_H

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/boardctl/serve/http_front.h"
#include "tools/item_client/item_client.h"

namespace boardctl::serve {

struct ServeRequest {
    std::string address = "127.0.0.1";
    int port = 0;
    double interval = 1.0;   // seconds between samples
    bool all = false;        // hidden readings too
    bool newTokens = false;  // replace the tokens
    std::filesystem::path tokenFolder;
    ChangeSettings changes;
    void (*advanceClock)(uint32_t ms) = nullptr;
    // The simulated board logs every access for its tests; a server that
    // runs for days forgets the log after each job.
    void (*clearAccessLog)() = nullptr;
};

// The exit code once stopped (0 after Ctrl-C or SIGTERM).
int ServeItems(const itemhost::ItemhubApi &itemhub, const ServeRequest &request);

inline constexpr int kDefaultPort = 9233;

} // namespace boardctl::serve

#endif
