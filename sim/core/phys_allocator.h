// Physically contiguous blocks from the board's allocation pool
// (AllocatePhysMemory / FreePhysMemory).
#ifndef SIM_CORE_PHYS_ALLOCATOR_H
#define SIM_CORE_PHYS_ALLOCATOR_H

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace sim {

struct Allocation {
    std::uintptr_t release = 0; // what FreePhysMemory takes
    std::uint64_t physical = 0;
    std::uint32_t size = 0;
};

class PhysAllocator {
public:
    static constexpr std::uint64_t kDefaultBase = 0x70000000;
    static constexpr std::uint64_t kDefaultSize = 0x08000000; // 128 MiB
    static constexpr std::uint64_t kAlignment = 4096;

    void Configure(std::uint64_t base, std::uint64_t size);
    std::uint64_t Base() const { return base_; }
    std::uint64_t Size() const { return size_; }

    // The lowest free block that fits (page aligned), or nothing.
    std::optional<std::uint64_t> Place(std::uint32_t size) const;
    Allocation Take(std::uint64_t physical, std::uint32_t size);
    // The block released, or nothing for an unknown release value.
    std::optional<Allocation> Give(std::uintptr_t release);

    std::vector<Allocation> Open() const;

private:
    std::uint64_t base_ = kDefaultBase;
    std::uint64_t size_ = kDefaultSize;
    std::map<std::uint64_t, Allocation> byAddress_;
    std::uintptr_t nextRelease_ = 0xA1100001;
};

} // namespace sim

#endif
