// Physical memory: mappings of <root>/dev/mem (shared where writes may reach
// the hardware, a private copy elsewhere) and physically contiguous blocks
// (a locked 2 MiB huge page whose address comes from /proc/self/pagemap).
#ifndef COMPONENTS_HWACC_LINUX_PHYSICAL_MEMORY_H
#define COMPONENTS_HWACC_LINUX_PHYSICAL_MEMORY_H

#include <cstdint>
#include <string>

namespace hwacc_linux {

class PhysicalMemory {
public:
    explicit PhysicalMemory(std::string root) : root_(std::move(root)) {}

    struct Mapping {
        void *linear = nullptr;
        uintptr_t handle = 0;
        bool shared = false;   // writes reach the physical bytes
        bool ownBlock = false; // the process's own view of one of its blocks
    };

    // shared: a shared mapping (writes reach /dev/mem); else MAP_PRIVATE.
    bool Map(uint64_t physical, uint32_t length, bool shared, Mapping &mapping, std::string &reason);
    // The physical address and length of an open mapping; false when the
    // handle and pointer are not one.
    bool Unmap(uintptr_t handle, void *linear, uint64_t &physical, uint32_t &length, std::string &reason);

    bool Allocate(uint32_t size, uint64_t &physical, uintptr_t &release, std::string &reason);
    bool Free(uintptr_t release, uint64_t &physical, uint32_t &size, std::string &reason);

    // Reads bytes of physical memory (a mapping's view when one of the
    // process's blocks holds them, else <root>/dev/mem).
    bool Read(uint64_t physical, void *buffer, uint32_t length);

private:
    static constexpr uint32_t kSlots = 256;
    static constexpr uint32_t kBlockSize = 2u * 1024 * 1024;
    struct MapSlot {
        bool open = false;
        void *base = nullptr; // page-aligned start of the mmap (null for an own-block view)
        size_t size = 0;
        void *linear = nullptr;
        uint64_t physical = 0;
        uint32_t length = 0;
    };
    struct BlockSlot {
        bool open = false;
        void *base = nullptr;
        uint64_t physical = 0;
        uint32_t size = 0;
    };
    bool OpenMem(std::string &reason);
    bool PhysicalOf(void *linear, uint64_t &physical, std::string &reason);
    int FreeMapSlot() const;

    std::string root_;
    int memFd_ = -1;
    MapSlot maps_[kSlots];
    BlockSlot blocks_[16];
};

} // namespace hwacc_linux

#endif
