/*
 * Backs the simulated physical address space with one in-memory file of kLimit bytes, in which the
 * file offset is the physical address. read() and write() go through the descriptor while map()
 * hands out shared mmap views of the same file, so each side sees the other's changes. Devices
 * claim address regions and are called from map() and unmap() with the part of the mapping that
 * falls in their region; read(), write() and zero() do not call them. clear() and the destructor
 * drop open mappings without calling devices.
 */
#include "sim/board/physical_memory.h"

#include <sys/mman.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

static_assert(sizeof(off_t) == 8, "the memory file needs 64-bit offsets");

namespace sim {

namespace {

int createMemoryFile()
{
    int fd = memfd_create("simboard-physical", MFD_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "memfd_create");
    }
    // Sets the size without storing pages: the file starts as one hole that reads as zero.
    if (ftruncate(fd, static_cast<off_t>(PhysicalMemory::kLimit)) != 0) {
        // close() may change errno, so the cause is saved first.
        int error = errno;
        close(fd);
        throw std::system_error(error, std::generic_category(), "ftruncate of physical memory");
    }
    return fd;
}

bool overlaps(std::uint64_t aBase, std::uint64_t aLength, std::uint64_t bBase, std::uint64_t bLength)
{
    // The ranges are half-open: [0, 0x1000) and [0x1000, 0x2000) touch but do not overlap.
    return aBase < bBase + bLength && bBase < aBase + aLength;
}

void checkRange(std::uint64_t address, std::uint64_t length)
{
    // Subtracting from kLimit, rather than adding address and length, avoids wraparound with a
    // huge length. An address equal to kLimit passes with length 0.
    if (address > PhysicalMemory::kLimit || length > PhysicalMemory::kLimit - address) {
        throw std::out_of_range("physical range beyond the decoded space");
    }
}

void unmapLinear(const Mapping &mapping)
{
    // map() moved the pointer up by the offset within the page, but munmap needs the page start.
    // With 0x1000-byte pages, physical 0x1234 has offset 0x234, which is taken off the address and
    // added to the length.
    std::uint64_t offset = mapping.physical % PhysicalMemory::kPageSize;
    std::uint64_t span = mapping.length == 0 ? 1 : mapping.length;
    munmap(static_cast<std::uint8_t *>(mapping.linear) - offset, static_cast<std::size_t>(offset + span));
}

} // namespace

PhysicalMemory::PhysicalMemory() : fd_(createMemoryFile())
{
}

PhysicalMemory::~PhysicalMemory()
{
    for (auto &[handle, mapping] : mappings_) {
        (void)handle;
        unmapLinear(mapping);
    }
    close(fd_);
}

void PhysicalMemory::clear()
{
    for (auto &[handle, mapping] : mappings_) {
        (void)handle;
        unmapLinear(mapping);
    }
    mappings_.clear();
    regions_.clear();
    // The new file is made before the old one is closed, so fd_ still names an open file if
    // creation throws. nextHandle_ is not reset, which keeps handles from before the clear from
    // matching later mappings.
    int fresh = createMemoryFile();
    close(fd_);
    fd_ = fresh;
}

void PhysicalMemory::claim(std::uint64_t base, std::uint64_t size, std::shared_ptr<MemoryDevice> device,
                           std::string name)
{
    checkRange(base, size);
    if (!device || size == 0) {
        throw std::invalid_argument("memory region " + name + " is empty or has no device");
    }
    // No hook runs for mappings already open, so the device may later get mappingClosed() for one
    // it was never told about.
    regions_.push_back(MemoryRegion{base, size, std::move(device), std::move(name)});
}

void PhysicalMemory::release(const MemoryDevice *device)
{
    std::erase_if(regions_, [&](const MemoryRegion &region) { return region.device.get() == device; });
}

void PhysicalMemory::read(std::uint64_t address, std::span<std::uint8_t> out) const
{
    checkRange(address, out.size());
    std::size_t done = 0;
    while (done < out.size()) {
        // pread may return fewer bytes than asked for, so the loop continues from where it
        // stopped.
        ssize_t got = pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(address + done));
        if (got <= 0) {
            throw std::system_error(errno, std::generic_category(), "read of physical memory");
        }
        done += static_cast<std::size_t>(got);
    }
}

void PhysicalMemory::write(std::uint64_t address, std::span<const std::uint8_t> bytes)
{
    checkRange(address, bytes.size());
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put =
            pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(address + done));
        if (put <= 0) {
            throw std::system_error(errno, std::generic_category(), "write of physical memory");
        }
        done += static_cast<std::size_t>(put);
    }
}

std::vector<std::uint8_t> PhysicalMemory::read(std::uint64_t address, std::size_t length) const
{
    std::vector<std::uint8_t> out(length);
    read(address, std::span<std::uint8_t>(out));
    return out;
}

std::uint32_t PhysicalMemory::read32(std::uint64_t address) const
{
    std::uint8_t bytes[4];
    read(address, std::span<std::uint8_t>(bytes));
    // Putting the bytes together by hand, lowest address first, makes the result independent of
    // the host's byte order.
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

void PhysicalMemory::write32(std::uint64_t address, std::uint32_t value)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 24)};
    write(address, std::span<const std::uint8_t>(bytes));
}

void PhysicalMemory::zero(std::uint64_t address, std::uint64_t length)
{
    checkRange(address, length);
    // Whole pages are dropped from the file (they read 0 again); the ragged
    // ends are written.
    std::uint64_t first = (address + kPageSize - 1) / kPageSize * kPageSize;
    // With 0x1000-byte pages, zeroing 0x2000 bytes at 0x1800 gives first 0x2000 and last 0x3000:
    // one page is punched out, and a head and a tail of 0x800 bytes each are written. For 0x200
    // bytes at 0x1100, first (0x2000) is above last (0x1000), so the range is written as plain
    // zeros, as it also is when fallocate fails.
    std::uint64_t last = (address + length) / kPageSize * kPageSize;
    if (first < last && fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(first),
                                  static_cast<off_t>(last - first)) == 0) {
        std::vector<std::uint8_t> head(static_cast<std::size_t>(first - address)),
            tail(static_cast<std::size_t>(address + length - last));
        write(address, head);
        write(last, tail);
        return;
    }
    std::vector<std::uint8_t> zeros(static_cast<std::size_t>(length));
    write(address, zeros);
}

const Mapping *PhysicalMemory::map(std::uint64_t physical, std::uint32_t length)
{
    // A zero length maps one byte, yet the Mapping keeps length 0; unmap() and unmapLinear() must
    // apply the same rule to get the same span.
    std::uint64_t span = length == 0 ? 1 : length;
    if (physical >= kLimit || span > kLimit - physical) {
        return nullptr;
    }
    // mmap needs a page-aligned file offset, so the view starts at the page holding physical and
    // the returned address is moved up by the difference.
    std::uint64_t offset = physical % kPageSize;
    void *base = mmap(nullptr, static_cast<std::size_t>(offset + span), PROT_READ | PROT_WRITE, MAP_SHARED,
                      fd_, static_cast<off_t>(physical - offset));
    if (base == MAP_FAILED) {
        return nullptr;
    }
    // Devices are told before the caller gets the pointer, so whatever they write to memory here
    // is already visible through it. The mapping is not in mappings_ yet, and openMappings()
    // called from a hook does not list it.
    runHooks(physical, span, true);
    Mapping mapping{nextHandle_++, physical, length, static_cast<std::uint8_t *>(base) + offset};
    // The result points into mappings_, so it must not be used after the matching unmap() or
    // clear().
    return &(mappings_[mapping.handle] = mapping);
}

bool PhysicalMemory::unmap(std::uintptr_t handle, const void *linear)
{
    auto it = mappings_.find(handle);
    // The handle and the linear address must both match; otherwise nothing changes.
    if (it == mappings_.end() || it->second.linear != linear) {
        return false;
    }
    // Copied because erase() destroys the entry. The hooks then run with the entry gone but the
    // pages still mapped.
    Mapping mapping = it->second;
    mappings_.erase(it);
    runHooks(mapping.physical, mapping.length == 0 ? 1 : mapping.length, false);
    unmapLinear(mapping);
    return true;
}

std::vector<Mapping> PhysicalMemory::openMappings() const
{
    std::vector<Mapping> out;
    for (const auto &[handle, mapping] : mappings_) {
        (void)handle;
        out.push_back(mapping);
    }
    return out;
}

void PhysicalMemory::runHooks(std::uint64_t physical, std::uint64_t length, bool opened)
{
    // Copy: a hook may claim or release regions.
    auto regions = regions_;
    // The copy also shares ownership of the devices: one released by an earlier hook stays alive
    // and is still called in this pass.
    for (const auto &region : regions) {
        if (!overlaps(physical, length, region.base, region.size)) {
            continue;
        }
        // Clips the mapping to the region: 0x2000 bytes at 0x1000 against a region at 0x2000 of
        // size 0x4000 reports 0x1000 bytes at 0x2000.
        std::uint64_t from = std::max(physical, region.base);
        std::uint64_t to = std::min(physical + length, region.base + region.size);
        if (opened) {
            region.device->mappingOpened(*this, from, to - from);
        } else {
            region.device->mappingClosed(*this, from, to - from);
        }
    }
}

} // namespace sim
