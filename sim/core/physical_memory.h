// Sparse physical memory with direct mappings.
//
// The whole physical address space is one sparse memory file: a page that
// was never written reads 0 and costs nothing. A mapping is a view of the
// file at the physical offset (memory_file.h), so it is one contiguous buffer for any
// length, and every mapping of the same bytes (and the board's own reads
// and writes) shares them: a locked compare-and-exchange through one mapping
// acts on the word every other party sees. Mappings of the same pages
// share one view of them (a mapping costs no system call once its pages
// are in the file), except where a read-only region lies: there each
// mapping has pages of its own, so that its write trap is its own. In the
// sanitizer trees the bytes of a caller's view that no open mapping covers
// are poisoned (caller_poison.h): a read past a mapping's length fails
// there even inside the mapping's page.
//
// Devices claim regions; when a mapping that overlaps a region opens, the
// device is told first (so a register block can refresh its bytes), and
// when it closes the device is told after (so it can consume what the
// caller wrote). A region claimed read-only for callers (the flash) keeps
// the whole pages it owns in a mapping write-protected and catches writes
// (write_trap.h): at the close its device is told only of the ranges that
// may have changed, each in a call of its own, not of the whole mapping.
#ifndef SIM_CORE_PHYSICAL_MEMORY_H
#define SIM_CORE_PHYSICAL_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <vector>

#include "sim/core/memory_file.h"
#include "sim/core/write_trap.h"

namespace sim {

class PhysicalMemory;

class MemoryDevice {
public:
    virtual ~MemoryDevice() = default;
    // [address, address + length) is the part of the mapping inside the region.
    virtual void MappingOpened(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length)
    {
        (void)memory, (void)address, (void)length;
    }
    virtual void MappingClosed(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length)
    {
        (void)memory, (void)address, (void)length;
    }
    // Whether the device answers a mapping of [start, start + length) that
    // overlaps its region; one that does not is left out of that mapping's
    // hooks, and the devices under it show their bytes there instead (a
    // register page inside the flash window answers mappings of the page,
    // not a mapping of the whole window).
    virtual bool Answers(std::uint64_t start, std::uint64_t length) const
    {
        (void)start, (void)length;
        return true;
    }
};

enum class CallerAccess : std::uint8_t {
    kReadWrite,
    kReadOnly, // writes through a mapping are caught; see above
};

struct MemoryRegion {
    std::uint64_t base = 0;
    std::uint64_t size = 0;
    std::shared_ptr<MemoryDevice> device;
    std::string name;
    CallerAccess access = CallerAccess::kReadWrite;
};

struct Mapping {
    std::uintptr_t handle = 0;
    std::uint64_t physical = 0;
    std::uint32_t length = 0;
    void *linear = nullptr;
    ViewKind kind = ViewKind::kCaller;
};

// A pointer of the board's own onto physical bytes (a device that changes a
// shared word atomically, as firmware would). It is not a mapping of the
// Hwacc caller and is not accounted; it shares the bytes with every mapping.
class MemoryView {
public:
    MemoryView() = default;
    MemoryView(const MemoryFile &file, std::uint64_t address, std::uint64_t length);
    ~MemoryView();
    MemoryView(MemoryView &&other) noexcept;
    MemoryView &operator=(MemoryView &&other) noexcept;
    MemoryView(const MemoryView &) = delete;
    MemoryView &operator=(const MemoryView &) = delete;

    std::uint8_t *data() const { return bytes_; }
    std::uint64_t size() const { return length_; }

private:
    void Release();

    std::optional<MemoryFile> file_; // kept while the view is open
    std::uint8_t *bytes_ = nullptr;
    std::uint64_t length_ = 0;
    std::uint64_t address_ = 0;
    std::uint64_t span_ = 0; // the view's length: length_, at least 1
};

class PhysicalMemory {
public:
    // Highest physical address + 1 the board decodes.
    static constexpr std::uint64_t kLimit = std::uint64_t{1} << 36;
    static constexpr std::uint64_t kPageSize = 4096;

    PhysicalMemory();
    ~PhysicalMemory();
    PhysicalMemory(const PhysicalMemory &) = delete;
    PhysicalMemory &operator=(const PhysicalMemory &) = delete;

    void Claim(std::uint64_t base, std::uint64_t size, std::shared_ptr<MemoryDevice> device,
               std::string name = {}, CallerAccess access = CallerAccess::kReadWrite);
    void Release(const MemoryDevice *device);
    const std::vector<MemoryRegion> &Regions() const { return regions_; }
    // Whether region takes part in the mapping whose hooks run now (true
    // outside the hooks).
    bool Answering(const MemoryRegion &region) const;

    // The board's own access (devices, tests, profile blobs). No hooks run.
    void Read(std::uint64_t address, std::span<std::uint8_t> out) const;
    void Write(std::uint64_t address, std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> Read(std::uint64_t address, std::size_t length) const;
    // size (1..8) bytes, little-endian.
    std::uint64_t ReadValue(std::uint64_t address, std::uint32_t size) const;
    void WriteValue(std::uint64_t address, std::uint32_t size, std::uint64_t value);
    std::uint32_t Read32(std::uint64_t address) const
    {
        return static_cast<std::uint32_t>(ReadValue(address, 4));
    }
    void Write32(std::uint64_t address, std::uint32_t value) { WriteValue(address, 4, value); }
    void Zero(std::uint64_t address, std::uint64_t length);
    MemoryView View(std::uint64_t address, std::uint64_t length) const;

    // Opens a mapping (hooks run before it returns); null when the range is
    // outside the decoded space or the host refuses the mapping. The record
    // pointed to (as OpenMapping's) holds until the next Map or Unmap.
    const Mapping *Map(std::uint64_t physical, std::uint32_t length);
    // Closes a mapping; false when handle is unknown or linear is not its pointer.
    bool Unmap(std::uintptr_t handle, const void *linear);

    std::vector<Mapping> OpenMappings() const;
    // The open mapping of handle, or null.
    const Mapping *OpenMapping(std::uintptr_t handle) const;
    // Bytes the memory file holds: what the board touched, not the decoded space.
    std::uint64_t Held() const { return file_.Held(); }

private:
    // A part of a mapping that a read-only region owns, with the trap on
    // its pages (null when none could be set: then all of it may change).
    struct TrappedPart {
        const MemoryDevice *device = nullptr;
        std::uint64_t physical = 0;
        std::uint64_t length = 0;
        std::unique_ptr<WriteTrap> trap;
    };

    // Whether a region overlaps [physical, physical + length).
    bool Claimed(std::uint64_t physical, std::uint64_t length) const;
    void RunHooks(std::uint64_t physical, std::uint64_t length, bool opened,
                  const std::vector<TrappedPart> *trapped = nullptr);
    // The parts of a mapping that read-only regions own (no trap set yet).
    std::vector<TrappedPart> ReadOnlyParts(std::uint64_t physical, std::uint64_t length) const;
    static void TrapParts(std::vector<TrappedPart> &parts, std::uint64_t physical, void *linear);

    void UnmapLinear(const Mapping &mapping);


    // Sets [claimedFrom_, claimedTo_): from the lowest region to the end of the highest.
    void Bound();

    MemoryFile file_;
    std::vector<MemoryRegion> regions_;
    std::uint64_t claimedFrom_ = 0; // empty (from == to) without regions
    std::uint64_t claimedTo_ = 0;
    // The mapping whose hooks run now.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> hooked_;
    std::vector<Mapping>::const_iterator FindMapping(std::uintptr_t handle) const;

    std::vector<Mapping> mappings_; // open, by handle
    std::map<std::uintptr_t, std::vector<TrappedPart>> trapped_; // by mapping handle
    std::uintptr_t nextHandle_ = 0x1000;
};

} // namespace sim

#endif
