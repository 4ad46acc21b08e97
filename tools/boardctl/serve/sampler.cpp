/*
 * Takes a numbered sample of the monitor items at a steady interval and shares it with the metrics
 * and the streams. The constructor finds the items once through the worker and fixes ids_ and
 * sensors_, which do not change afterwards. Start runs Loop on its own thread; a successful round
 * stores its sample in latest_ for Latest and publishes the same object to the streams. mutex_
 * guards latest_ and stopping_, and changed_ signals a change to either.
 */
#include "tools/boardctl/serve/sampler.h"

#include <cstdio>

#include "tools/boardctl/watch_command.h"
#include "tools/common/exit_codes.h"
#include "tools/item_format/item_format.h"
#include "tools/item_format/item_text.h"

namespace boardctl::serve {

namespace {

using Json = nlohmann::ordered_json;

struct Readings {
    std::vector<const itemhost::HostItem *> items;
    std::vector<ReadingInfo> infos;
    std::string error;
};

} // namespace

Sampler::Sampler(ItemWorker &worker, EventStreams &streams, const SamplerSettings &settings)
    : worker_(worker), streams_(streams), settings_(settings)
{
    const std::optional<Readings> found = worker_.Run<Readings>([&](const itemhost::ItemClient &client) {
        Readings readings;
        try {
            readings.items = Watched(client, {{}, settings.all, 0, 0, false, nullptr});
        } catch (const Failure &failure) {
            readings.error = failure.what();
            return readings;
        }
        for (const itemhost::HostItem *item : readings.items) {
            readings.infos.push_back({itemhost::FormatId(item->view.raw.id),
                                      item->view.name ? itemhost::EscapeText(*item->view.name) : "",
                                      itemhost::UnitSymbol(itemhost::UnitOf(item->view.raw.id))});
        }
        return readings;
    });
    if (!found)
        throw Failure(kExitInternal, "the item worker stopped before the readings were found");
    if (!found->error.empty())
        throw Failure(kExitBadItem, found->error);
    items_ = found->items;
    for (const ReadingInfo &info : found->infos)
        ids_.push_back(info.id);
    // May be shorter than ids_: readings whose unit has no hwmon kind are left out.
    sensors_ = NumberSensors(found->infos);
}

Sampler::~Sampler()
{
    Stop();
}

void Sampler::Start()
{
    thread_ = std::thread([this] { Loop(); });
}

void Sampler::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

SharedEvent Sampler::Latest(std::chrono::milliseconds wait) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns at once when a sample exists, however old; Stop also ends the wait, and then the
    // result may be null.
    changed_.wait_for(lock, wait, [this] { return latest_ != nullptr || stopping_; });
    return latest_;
}

void Sampler::Loop()
{
    const auto ms = static_cast<uint32_t>(settings_.interval.count());
    auto due = std::chrono::steady_clock::now();
    for (uint32_t number = 1;; ++number) {
        std::optional<Json> sample;
        try {
            sample = worker_.Run<Json>([&](const itemhost::ItemClient &client) {
                Json json = SampleJson(client, items_, number);
                // Runs inside the job, so no other job comes between the reading and the clock's
                // step; a reading that throws leaves the clock where it was.
                if (settings_.advanceClock != nullptr)
                    settings_.advanceClock(ms);
                return json;
            });
        } catch (const std::exception &error) {
            // The streams and the metrics keep the last sample; its number
            // shows that it is not new.
            std::fprintf(stderr, "boardctl serve: sample %u failed: %s\n", number,
                         itemhost::EscapeStrayBytes(error.what()).c_str());
            sample = Json();
        }
        // No value means the worker has stopped, which ends the loop. A null Json means only this
        // sample failed; the number still advances, so readers may see 1 and then 3.
        if (!sample)
            return;
        if (sample->is_null()) {
            due += settings_.interval;
            std::unique_lock<std::mutex> lock(mutex_);
            if (changed_.wait_until(lock, due, [this] { return stopping_; }))
                return;
            continue;
        }
        const SharedEvent event = std::make_shared<const Json>(*sample);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            latest_ = event;
        }
        changed_.notify_all();
        if (const size_t dropped = streams_.Publish(event); dropped > 0)
            std::fprintf(stderr, "boardctl serve: %zu stream reader(s) fell behind and were dropped\n", dropped);
        // due moves by whole intervals from the start, so reading time does not add up: at 1000
        // ms, a sample that takes 200 ms is followed by a wait of about 800 ms. If due has already
        // passed, the next sample starts at once.
        due += settings_.interval;
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_until(lock, due, [this] { return stopping_; }))
            return;
    }
}

} // namespace boardctl::serve
