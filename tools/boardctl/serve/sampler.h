// Reads the readings (the monitor items) through the worker at an
// interval; every stream and the metrics are fed from the same sample.
#ifndef TOOLS_BOARDCTL_SERVE_SAMPLER_H
#define TOOLS_BOARDCTL_SERVE_SAMPLER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/boardctl/serve/event_stream.h"
#include "tools/boardctl/serve/item_worker.h"
#include "tools/boardctl/serve/metrics_format.h"

namespace boardctl::serve {

struct SamplerSettings {
    std::chrono::milliseconds interval{1000};
    bool all = false; // hidden monitor items too
    // The simulated board's clock, moved by the interval after each sample
    // so that its readings move as a real board's would; null otherwise.
    void (*advanceClock)(uint32_t ms) = nullptr;
};

class Sampler {
public:
    // Finds the readings through the worker; Failure when there are none.
    Sampler(ItemWorker &worker, EventStreams &streams, const SamplerSettings &settings);
    ~Sampler();
    Sampler(const Sampler &) = delete;
    Sampler &operator=(const Sampler &) = delete;

    void Start();
    void Stop();

    // The last sample, waiting up to wait for the first; null when none came.
    SharedEvent Latest(std::chrono::milliseconds wait) const;
    const std::vector<Sensor> &Sensors() const { return sensors_; }
    // The ids of the readings, in their order.
    const std::vector<std::string> &Ids() const { return ids_; }
    std::chrono::milliseconds Interval() const { return settings_.interval; }

private:
    void Loop();

    ItemWorker &worker_;
    EventStreams &streams_;
    SamplerSettings settings_;
    std::vector<const itemhost::HostItem *> items_;
    std::vector<std::string> ids_;
    std::vector<Sensor> sensors_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    SharedEvent latest_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace boardctl::serve

#endif
