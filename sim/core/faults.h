// Faults injected into the Hwacc calls. Every fault holds until the board
// is configured again (or Clear()). Devices keep faults of their own.
#ifndef SIM_CORE_FAULTS_H
#define SIM_CORE_FAULTS_H

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace sim {

// Which calls a fault hits, counting from the moment it was armed: calls
// first .. first + count - 1 (1-based).
struct CallWindow {
    std::uint32_t first = 1;
    std::uint32_t count = 0xFFFFFFFFu;

    static CallWindow At(std::uint32_t nth, std::uint32_t times = 1) { return {nth, times}; }
    static CallWindow Always() { return {}; }
    bool Contains(std::uint32_t call) const { return call >= first && call - first < count; }
};

// A fault armed over a window of calls; every Hit() counts one call.
class CountedFault {
public:
    CountedFault() = default;
    explicit CountedFault(CallWindow window) : window_(window), armed_(true) {}
    bool Hit() { return armed_ && window_.Contains(++calls_); }
    bool Armed() const { return armed_; }

private:
    CallWindow window_{};
    std::uint32_t calls_ = 0;
    bool armed_ = false;
};

class AccessFaults {
public:
    void Clear();

    // MapPhysToLin returns null for the calls in window.
    void FailMapping(CallWindow window);
    // MapPhysToLin returns null for any mapping that touches [first, last].
    void FailMappingRange(std::uint64_t first, std::uint64_t last);
    // MapPhysToLin returns null for any mapping longer than bytes (as a
    // system short of address space would for a table that claims megabytes).
    void FailMappingsLongerThan(std::uint64_t bytes);
    // AllocatePhysMemory returns 0 for the calls in window.
    void FailAllocation(CallWindow window);
    // AllocatePhysMemory returns 0 when the block would touch [first, last].
    void FailAllocationRange(std::uint64_t first, std::uint64_t last);
    // Reads of port answer value (low size bytes) for the reads in window.
    void ForcePortRead(std::uint32_t port, std::uint32_t value, CallWindow window = CallWindow::Always());
    // Writes to port (plain and register-image) are dropped for the writes in window.
    void DropPortWrites(std::uint32_t port, CallWindow window = CallWindow::Always());

    // Queries made by the board for each call; they count the call.
    bool MappingFails(std::uint64_t physical, std::uint64_t length);
    bool AllocationFails(std::uint64_t physical, std::uint64_t length);
    std::optional<std::uint32_t> PortRead(std::uint32_t port);
    bool PortWriteDropped(std::uint32_t port);

private:
    struct Range {
        std::uint64_t first, last;
        bool Touches(std::uint64_t address, std::uint64_t length) const
        {
            return address <= last && address + (length == 0 ? 1 : length) - 1 >= first;
        }
    };
    // The faults armed for one kind of call (mappings, allocations).
    struct CallFaults {
        std::vector<CountedFault> counted;
        std::vector<Range> ranges;
        std::optional<std::uint64_t> longest;
        bool Fails(std::uint64_t address, std::uint64_t length);
    };
    struct ForcedRead {
        CountedFault when;
        std::uint32_t value;
    };

    CallFaults mapping_;
    CallFaults allocation_;
    std::map<std::uint32_t, ForcedRead> forcedReads_;
    std::map<std::uint32_t, CountedFault> droppedWrites_;
};

} // namespace sim

#endif
