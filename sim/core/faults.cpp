/*
 * Holds the armed faults and decides, call by call, whether one fires. Arming fills the lists for
 * mappings and allocations or the maps keyed by port; the queries read them and advance their
 * counters, so asking twice for one call would shift every later window.
 */
#include "sim/core/faults.h"

namespace sim {

void AccessFaults::Clear()
{
    *this = AccessFaults{};
}

void AccessFaults::FailMapping(CallWindow window)
{
    mapping_.counted.emplace_back(window);
}

void AccessFaults::FailMappingRange(std::uint64_t first, std::uint64_t last)
{
    mapping_.ranges.push_back({first, last});
}

void AccessFaults::FailMappingsLongerThan(std::uint64_t bytes)
{
    mapping_.longest = bytes;
}

void AccessFaults::FailAllocation(CallWindow window)
{
    allocation_.counted.emplace_back(window);
}

void AccessFaults::FailAllocationRange(std::uint64_t first, std::uint64_t last)
{
    allocation_.ranges.push_back({first, last});
}

void AccessFaults::ForcePortRead(std::uint32_t port, std::uint32_t value, CallWindow window)
{
    // Arming the same port again replaces its fault and restarts the count from zero.
    forcedReads_[port] = ForcedRead{CountedFault(window), value};
}

void AccessFaults::DropPortWrites(std::uint32_t port, CallWindow window)
{
    droppedWrites_[port] = CountedFault(window);
}

bool AccessFaults::CallFaults::Fails(std::uint64_t address, std::uint64_t length)
{
    bool any = false;
    // Every armed counter sees the call, whether or not another one fires.
    for (auto &fault : counted) {
        // Hit() stands left of || so that it is never short-circuited: with At(1) and At(2) armed,
        // call 1 fires the first and still counts in the second, which then fires on call 2.
        any = fault.Hit() || any;
    }
    for (const auto &range : ranges) {
        any = any || range.Touches(address, length);
    }
    // A length equal to the limit still passes.
    return any || (longest && length > *longest);
}

bool AccessFaults::MappingFails(std::uint64_t physical, std::uint64_t length)
{
    return mapping_.Fails(physical, length);
}

bool AccessFaults::AllocationFails(std::uint64_t physical, std::uint64_t length)
{
    return allocation_.Fails(physical, length);
}

std::optional<std::uint32_t> AccessFaults::PortRead(std::uint32_t port)
{
    auto it = forcedReads_.find(port);
    if (it == forcedReads_.end() || !it->second.when.Hit()) {
        return std::nullopt;
    }
    return it->second.value;
}

bool AccessFaults::PortWriteDropped(std::uint32_t port)
{
    auto it = droppedWrites_.find(port);
    return it != droppedWrites_.end() && it->second.Hit();
}

} // namespace sim
