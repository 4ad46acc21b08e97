/*
 * Maps ranges of physical memory for callers and hands out 2 MiB blocks whose physical address is
 * known. A caller holds a slot index plus one, so 0 can stand for no mapping or block; Map fills a
 * slot of maps_ that Unmap empties, and Allocate and Free do the same with blocks_. Map and Read
 * search the open blocks before they turn to <root>/dev/mem, which is opened on first need and
 * then kept open. A failing call returns false and, except for Read, leaves the reason in its
 * string.
 */
#include "components/hwacc_linux/physical_memory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace hwacc_linux {
namespace {

// Reads errno, so call it before any other library call can change that value.
std::string MemoryError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

constexpr uint64_t kFourGiB = uint64_t{1} << 32;

} // namespace

bool PhysicalMemory::OpenMem(std::string &reason)
{
    if (memFd_ >= 0)
        return true;
    const std::string path = root_ + "/dev/mem";
    memFd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_SYNC);
    if (memFd_ < 0) {
        reason = MemoryError(path);
        return false;
    }
    return true;
}

int PhysicalMemory::FreeMapSlot() const
{
    for (uint32_t i = 0; i < kSlots; ++i) {
        if (!maps_[i].open)
            return int(i);
    }
    return -1;
}

bool PhysicalMemory::Map(uint64_t physical, uint32_t length, bool shared, Mapping &mapping, std::string &reason)
{
    if (length == 0) {
        reason = "length 0";
        return false;
    }
    // The first test catches a 64-bit wrap: physical 0xFFFFFFFFFFFFFFFF with length 2 sums to 1.
    // With 4-byte pointers the end may equal 4 GiB but not pass it.
    if (physical + length < physical || (sizeof(void *) == 4 && physical + length > kFourGiB)) {
        reason = "beyond the address space";
        return false;
    }
    const int slot = FreeMapSlot();
    if (slot < 0) {
        reason = "too many open mappings";
        return false;
    }
    MapSlot &entry = maps_[slot];
    for (const BlockSlot &block : blocks_) {
        // Testing physical against the block's start first keeps the subtraction from wrapping.
        // The bound is the size asked for, not the 2 MiB mapped: in a block of 0x10000 bytes,
        // offset 0xFF00 with length 0x200 ends at 0x10100 and goes on to /dev/mem.
        if (block.open && physical >= block.physical && physical - block.physical + length <= block.size) {
            // The null base tells Unmap that there is nothing to munmap here, since the memory
            // belongs to the block and goes away in Free.
            entry = MapSlot{true, nullptr, 0, static_cast<uint8_t *>(block.base) + (physical - block.physical),
                            physical, length};
            mapping = Mapping{entry.linear, uintptr_t(slot + 1), true, true};
            return true;
        }
    }
    if (!OpenMem(reason))
        return false;
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    // mmap takes only page-aligned offsets, so the range is widened to whole pages and linear
    // points back inside. With 4096-byte pages, physical 0xE0010 and length 16 give start 0xE0000,
    // size 0x1000 and linear at base + 0x10.
    const uint64_t start = physical & ~(page - 1);
    const uint64_t size = ((physical + length - start) + page - 1) & ~(page - 1);
    void *base = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, shared ? MAP_SHARED : MAP_PRIVATE, memFd_,
                        off_t(start));
    if (base == MAP_FAILED) {
        reason = MemoryError("mmap of " + root_ + "/dev/mem");
        return false;
    }
    entry = MapSlot{true, base, size_t(size), static_cast<uint8_t *>(base) + (physical - start), physical, length};
    mapping = Mapping{entry.linear, uintptr_t(slot + 1), shared, false};
    return true;
}

bool PhysicalMemory::Unmap(uintptr_t handle, void *linear, uint64_t &physical, uint32_t &length,
                           std::string &reason)
{
    // The pointer must match as well as the handle, because slots are reused and an old handle may
    // now name another mapping.
    if (handle == 0 || handle > kSlots || !maps_[handle - 1].open || maps_[handle - 1].linear != linear) {
        reason = "unknown mapping";
        return false;
    }
    MapSlot &entry = maps_[handle - 1];
    physical = entry.physical;
    length = entry.length;
    // If munmap fails the slot stays open, and physical and length are already filled in for the
    // caller.
    if (entry.base != nullptr && ::munmap(entry.base, entry.size) != 0) {
        reason = MemoryError("munmap");
        return false;
    }
    entry = MapSlot{};
    return true;
}

// The pagemap holds one 8-byte entry per virtual page, so address 0x7000 has its entry at offset
// 56. The result is the start of the frame: linear has to be page-aligned, as the base of a block
// is.
bool PhysicalMemory::PhysicalOf(void *linear, uint64_t &physical, std::string &reason)
{
    const std::string path = root_ + "/proc/self/pagemap";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = MemoryError(path);
        return false;
    }
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    uint64_t entry = 0;
    const ssize_t got =
        ::pread(fd, &entry, sizeof entry, off_t(reinterpret_cast<uintptr_t>(linear) / page * sizeof entry));
    // close may change errno, so the value left by pread is kept for the message.
    const int error = errno;
    ::close(fd);
    if (got != ssize_t(sizeof entry)) {
        errno = error;
        reason = got < 0 ? MemoryError(path) : "short read of " + path;
        return false;
    }
    // Bits 0 to 54 hold the frame number and bit 63 says the page is present. The kernel shows
    // frame 0 to callers without the privilege, so 0 counts as a failure. Frame 0x7F000 gives
    // address 0x7F000000.
    const uint64_t pfn = entry & ((uint64_t{1} << 55) - 1);
    if ((entry >> 63) == 0 || pfn == 0) {
        reason = path + " gives no frame number (run as root)";
        return false;
    }
    physical = pfn * page;
    return true;
}

bool PhysicalMemory::Allocate(uint32_t size, uint64_t &physical, uintptr_t &release, std::string &reason)
{
    if (size == 0 || size > kBlockSize) {
        reason = "size " + std::to_string(size) + " not served (1 to 2097152 bytes)";
        return false;
    }
    // The slot is found before anything is mapped, so a full table leaves nothing to undo.
    int slot = -1;
    for (int i = 0; i < int(sizeof blocks_ / sizeof blocks_[0]) && slot < 0; ++i) {
        if (!blocks_[i].open)
            slot = i;
    }
    if (slot < 0) {
        reason = "too many open blocks";
        return false;
    }
    // Under a root the tree has no physical memory to be contiguous: the block
    // is ordinary memory, its address still from <root>/proc/self/pagemap.
    const int kind = root_.empty() ? MAP_HUGETLB | MAP_LOCKED : 0;
    void *base = ::mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE | kind,
                        -1, 0);
    if (base == MAP_FAILED) {
        reason = MemoryError("no locked 2 MiB huge page") + " (set vm.nr_hugepages, run as root)";
        return false;
    }
    // Writing the whole block also makes sure its pages are present when PhysicalOf looks them up.
    std::memset(base, 0, kBlockSize);
    uint64_t address = 0;
    if (!PhysicalOf(base, address, reason)) {
        ::munmap(base, kBlockSize);
        return false;
    }
    // A block may end exactly at 4 GiB: 0xFFE00000 + 0x200000 passes.
    if (address + kBlockSize > kFourGiB) {
        ::munmap(base, kBlockSize);
        reason = "the huge page lies above 4 GiB";
        return false;
    }
    // Keeps the size asked for, which bounds Map's views and is reported by Free; unmapping uses
    // kBlockSize.
    blocks_[slot] = BlockSlot{true, base, address, size};
    physical = address;
    release = uintptr_t(slot + 1);
    return true;
}

bool PhysicalMemory::Free(uintptr_t release, uint64_t &physical, uint32_t &size, std::string &reason)
{
    const size_t count = sizeof blocks_ / sizeof blocks_[0];
    if (release == 0 || release > count || !blocks_[release - 1].open) {
        reason = "unknown block";
        return false;
    }
    BlockSlot &block = blocks_[release - 1];
    physical = block.physical;
    size = block.size;
    ::munmap(block.base, kBlockSize);
    block = BlockSlot{};
    return true;
}

bool PhysicalMemory::Read(uint64_t physical, void *buffer, uint32_t length)
{
    for (const BlockSlot &block : blocks_) {
        if (block.open && physical >= block.physical && physical - block.physical + length <= kBlockSize) {
            std::memcpy(buffer, static_cast<uint8_t *>(block.base) + (physical - block.physical), length);
            return true;
        }
    }
    std::string reason;
    if (!OpenMem(reason))
        return false;
    // A short read counts as a failure, though buffer may then be partly filled.
    return ::pread(memFd_, buffer, length, off_t(physical)) == ssize_t(length);
}

} // namespace hwacc_linux
