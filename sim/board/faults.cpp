/*
 * Keeps the armed faults and tells, call by call, whether one applies. Arming stores a counter
 * with its call window or an address range; a query then advances the counters it concerns, so it
 * must be made once per simulated call or later windows shift. Port faults are keyed by port
 * number, and arming the same port again replaces the old fault and restarts its count.
 */
#include "sim/board/faults.h"

namespace sim {

void Faults::clear()
{
    *this = Faults{};
}

void Faults::failMapping(CallWindow window)
{
    mapping_.counted.push_back({window});
}

void Faults::failMappingRange(std::uint64_t first, std::uint64_t last)
{
    mapping_.ranges.push_back({first, last});
}

void Faults::failAllocation(CallWindow window)
{
    allocation_.counted.push_back({window});
}

void Faults::failAllocationRange(std::uint64_t first, std::uint64_t last)
{
    allocation_.ranges.push_back({first, last});
}

void Faults::forcePortRead(std::uint32_t port, std::uint32_t value, CallWindow window)
{
    forcedReads_[port] = ForcedRead{{window}, value};
}

void Faults::dropPortWrites(std::uint32_t port, CallWindow window)
{
    droppedWrites_[port] = {window};
}

bool Faults::CallFaults::fails(std::uint64_t address, std::uint64_t length)
{
    bool any = false;
    // Every armed counter sees the call, whether or not another one fires.
    for (auto &c : counted) {
        // hit() stands first so that || cannot skip it: with windows at(1) and at(2), call 1 must
        // count in both for the second to fire on call 2.
        any = c.hit() || any;
    }
    for (const auto &range : ranges) {
        any = any || range.touches(address, length);
    }
    return any;
}

bool Faults::mappingFails(std::uint64_t physical, std::uint64_t length)
{
    return mapping_.fails(physical, length);
}

bool Faults::allocationFails(std::uint64_t physical, std::uint64_t length)
{
    return allocation_.fails(physical, length);
}

std::optional<std::uint32_t> Faults::portRead(std::uint32_t port)
{
    auto it = forcedReads_.find(port);
    if (it == forcedReads_.end() || !it->second.when.hit()) {
        return std::nullopt;
    }
    return it->second.value;
}

bool Faults::portWriteDropped(std::uint32_t port)
{
    auto it = droppedWrites_.find(port);
    return it != droppedWrites_.end() && it->second.hit();
}

} // namespace sim
