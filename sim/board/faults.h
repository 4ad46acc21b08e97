// Injected faults. Every fault holds until the board is reset (or clear()).
#ifndef SIM_BOARD_FAULTS_H
#define SIM_BOARD_FAULTS_H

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

    static CallWindow at(std::uint32_t nth, std::uint32_t times = 1) { return {nth, times}; }
    static CallWindow always() { return {}; }
    bool contains(std::uint32_t call) const { return call >= first && call - first < count; }
};

class Faults {
public:
    void clear();

    // MapPhysToLin returns null for the calls in window.
    void failMapping(CallWindow window);
    // MapPhysToLin returns null for any mapping that touches [first, last].
    void failMappingRange(std::uint64_t first, std::uint64_t last);
    // AllocatePhysMemory returns 0 for the calls in window.
    void failAllocation(CallWindow window);
    // AllocatePhysMemory returns 0 when the block would touch [first, last].
    void failAllocationRange(std::uint64_t first, std::uint64_t last);
    // Reads of port answer value (low size bytes) for the reads in window.
    void forcePortRead(std::uint32_t port, std::uint32_t value, CallWindow window = CallWindow::always());
    // Writes to port (plain and register-image) are dropped for the writes in window.
    void dropPortWrites(std::uint32_t port, CallWindow window = CallWindow::always());
    // GetProcAddress does not find GetSystemFirmwareTable.
    void setFirmwareTableServiceMissing(bool missing) { firmwareTableServiceMissing_ = missing; }

    // Queries made by the board for each call; they count the call.
    bool mappingFails(std::uint64_t physical, std::uint64_t length);
    bool allocationFails(std::uint64_t physical, std::uint64_t length);
    std::optional<std::uint32_t> portRead(std::uint32_t port);
    bool portWriteDropped(std::uint32_t port);
    bool firmwareTableServiceMissing() const { return firmwareTableServiceMissing_; }

private:
    struct Counted {
        CallWindow window;
        std::uint32_t calls = 0;
        bool hit() { return window.contains(++calls); }
    };
    struct Range {
        std::uint64_t first, last;
        bool touches(std::uint64_t address, std::uint64_t length) const
        {
            return address <= last && address + (length == 0 ? 1 : length) - 1 >= first;
        }
    };
    // The faults armed for one kind of call (mappings, allocations).
    struct CallFaults {
        std::vector<Counted> counted;
        std::vector<Range> ranges;
        bool fails(std::uint64_t address, std::uint64_t length);
    };
    struct ForcedRead {
        Counted when;
        std::uint32_t value;
    };

    CallFaults mapping_;
    CallFaults allocation_;
    std::map<std::uint32_t, ForcedRead> forcedReads_;
    std::map<std::uint32_t, Counted> droppedWrites_;
    bool firmwareTableServiceMissing_ = false;
};

} // namespace sim

#endif
