// boardctl watch: the readings (monitor items, or the named items) again
// and again at an interval, until interrupted or a number of samples. On
// a terminal the table is redrawn in place; elsewhere each sample follows
// the last; with JSON each sample is one line, with CSV one row.
#ifndef TOOLS_BOARDCTL_WATCH_COMMAND_H
#define TOOLS_BOARDCTL_WATCH_COMMAND_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/item_client/item_client.h"
#include "tools/boardctl/output.h"

namespace boardctl {

struct WatchRequest {
    std::vector<std::string> keys; // none: every monitor item
    bool all = false;              // hidden monitor items too
    double interval = 1.0;         // seconds between samples
    uint32_t count = 0;            // samples; 0 until interrupted
    bool csv = false;              // a header, then one row per sample
    // The simulated board's clock, moved by the interval between samples so
    // that its readings move as a real board's would; null otherwise.
    void (*advanceClock)(uint32_t ms) = nullptr;
};

int WatchItems(const itemhost::ItemClient &client, const WatchRequest &request, const Output &out);

} // namespace boardctl

#endif
