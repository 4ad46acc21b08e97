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
#include <nlohmann/json.hpp>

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

// The items a watch reads: those named, or every (shown) monitor item;
// Failure(kExitBadItem) when none.
std::vector<const itemhost::HostItem *> Watched(const itemhost::ItemClient &client, const WatchRequest &request);
// The time of a sample, UTC with milliseconds: "2026-12-24T14:18:35.123Z".
std::string Timestamp();
// One sample as --json prints it: {"sample", "time", "items": [{"id", "name", "get"}]}.
nlohmann::ordered_json SampleJson(const itemhost::ItemClient &client,
                                  const std::vector<const itemhost::HostItem *> &items, uint32_t sample);

int WatchItems(const itemhost::ItemClient &client, const WatchRequest &request, const Output &out);

} // namespace boardctl

#endif
