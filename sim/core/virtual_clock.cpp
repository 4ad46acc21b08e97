/*
 * Keeps pending callbacks in a map ordered by deadline and runs them synchronously inside Advance,
 * which is also how Tick moves time.
 */
#include "sim/core/virtual_clock.h"

namespace sim {

void VirtualClock::Reset(std::uint64_t startMs)
{
    now_ = startMs;
    quantum_ = 1;
    timers_.clear();
}

void VirtualClock::Advance(std::uint64_t ms)
{
    const std::uint64_t target = now_ + ms;
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        // The entry leaves the map before its callback runs, so the callback may schedule or
        // cancel timers; the loop then looks up the first entry afresh.
        auto node = timers_.extract(timers_.begin());
        // A deadline already in the past must not turn the time back.
        if (node.key().first > now_) {
            now_ = node.key().first;
        }
        node.mapped()();
    }
    now_ = target;
}

std::uint32_t VirtualClock::Tick()
{
    auto value = static_cast<std::uint32_t>(now_);
    Advance(quantum_);
    return value;
}

VirtualClock::TimerId VirtualClock::ScheduleAt(std::uint64_t atMs, std::function<void()> callback)
{
    TimerId id = nextId_++;
    timers_.emplace(std::make_pair(atMs, id), std::move(callback));
    return id;
}

VirtualClock::TimerId VirtualClock::ScheduleAfter(std::uint64_t delayMs, std::function<void()> callback)
{
    return ScheduleAt(now_ + delayMs, std::move(callback));
}

bool VirtualClock::Cancel(TimerId id)
{
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == id) {
            timers_.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace sim
