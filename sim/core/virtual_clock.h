// Virtual time in milliseconds. Nothing waits in real time: Sleep advances
// the clock, GetTickCount advances it by a quantum on every call (so a spin
// on the tick count ends), and timers fire as time passes their deadline.
#ifndef SIM_CORE_VIRTUAL_CLOCK_H
#define SIM_CORE_VIRTUAL_CLOCK_H

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace sim {

class VirtualClock {
public:
    using TimerId = std::uint64_t;

    void Reset(std::uint64_t startMs = 0);
    std::uint64_t Now() const { return now_; }
    // Sets the time without firing timers (for tests that start near a wrap).
    void Set(std::uint64_t ms) { now_ = ms; }

    // Moves time forward; timers due on the way fire in deadline order, each
    // seeing Now() equal to its deadline.
    void Advance(std::uint64_t ms);

    // GetTickCount: the low 32 bits of the time, then the time moves by the quantum.
    std::uint32_t Tick();
    void SetQuantum(std::uint32_t ms) { quantum_ = ms; }
    std::uint32_t Quantum() const { return quantum_; }

    // Runs callback once time reaches atMs (at once on the next advance if
    // atMs is not in the future). The callback may schedule further timers.
    TimerId ScheduleAt(std::uint64_t atMs, std::function<void()> callback);
    TimerId ScheduleAfter(std::uint64_t delayMs, std::function<void()> callback);
    bool Cancel(TimerId id);
    std::size_t PendingTimers() const { return timers_.size(); }

private:
    std::uint64_t now_ = 0;
    std::uint32_t quantum_ = 1;
    TimerId nextId_ = 1;
    // Keyed by (deadline, id) so equal deadlines fire in scheduling order.
    std::map<std::pair<std::uint64_t, TimerId>, std::function<void()>> timers_;
};

} // namespace sim

#endif
