#include "sim/core/physical_memory.h"

#include <sys/mman.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

static_assert(sizeof(off_t) == 8, "the memory file needs 64-bit offsets");

namespace sim {

namespace {

int CreateMemoryFile()
{
    int fd = memfd_create("simboard-physical", MFD_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "memfd_create");
    }
    if (ftruncate(fd, static_cast<off_t>(PhysicalMemory::kLimit)) != 0) {
        int error = errno;
        close(fd);
        throw std::system_error(error, std::generic_category(), "ftruncate of physical memory");
    }
    return fd;
}

bool Overlaps(std::uint64_t aBase, std::uint64_t aLength, std::uint64_t bBase, std::uint64_t bLength)
{
    return aBase < bBase + bLength && bBase < aBase + aLength;
}

void CheckRange(std::uint64_t address, std::uint64_t length)
{
    if (address > PhysicalMemory::kLimit || length > PhysicalMemory::kLimit - address) {
        throw std::out_of_range("physical range beyond the decoded space");
    }
}

void UnmapLinear(const Mapping &mapping)
{
    std::uint64_t offset = mapping.physical % PhysicalMemory::kPageSize;
    std::uint64_t span = mapping.length == 0 ? 1 : mapping.length;
    munmap(static_cast<std::uint8_t *>(mapping.linear) - offset, static_cast<std::size_t>(offset + span));
}

} // namespace

MemoryView::MemoryView(int fd, std::uint64_t address, std::uint64_t length) : length_(length)
{
    CheckRange(address, length);
    std::uint64_t offset = address % PhysicalMemory::kPageSize;
    span_ = static_cast<std::size_t>(offset + (length == 0 ? 1 : length));
    base_ = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(address - offset));
    if (base_ == MAP_FAILED) {
        base_ = nullptr;
        throw std::system_error(errno, std::generic_category(), "view of physical memory");
    }
    bytes_ = static_cast<std::uint8_t *>(base_) + offset;
}

MemoryView::~MemoryView()
{
    Release();
}

MemoryView::MemoryView(MemoryView &&other) noexcept
{
    *this = std::move(other);
}

MemoryView &MemoryView::operator=(MemoryView &&other) noexcept
{
    if (this != &other) {
        Release();
        bytes_ = std::exchange(other.bytes_, nullptr);
        length_ = std::exchange(other.length_, 0);
        base_ = std::exchange(other.base_, nullptr);
        span_ = std::exchange(other.span_, 0);
    }
    return *this;
}

void MemoryView::Release()
{
    if (base_) {
        munmap(base_, span_);
        base_ = nullptr;
        bytes_ = nullptr;
    }
}

PhysicalMemory::PhysicalMemory() : fd_(CreateMemoryFile())
{
}

PhysicalMemory::~PhysicalMemory()
{
    for (auto &[handle, mapping] : mappings_) {
        (void)handle;
        UnmapLinear(mapping);
    }
    close(fd_);
}

void PhysicalMemory::Claim(std::uint64_t base, std::uint64_t size, std::shared_ptr<MemoryDevice> device,
                           std::string name)
{
    CheckRange(base, size);
    if (!device || size == 0) {
        throw std::invalid_argument("memory region " + name + " is empty or has no device");
    }
    regions_.push_back(MemoryRegion{base, size, std::move(device), std::move(name)});
}

void PhysicalMemory::Release(const MemoryDevice *device)
{
    std::erase_if(regions_, [&](const MemoryRegion &region) { return region.device.get() == device; });
}

void PhysicalMemory::Read(std::uint64_t address, std::span<std::uint8_t> out) const
{
    CheckRange(address, out.size());
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t got = pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(address + done));
        if (got <= 0) {
            throw std::system_error(errno, std::generic_category(), "read of physical memory");
        }
        done += static_cast<std::size_t>(got);
    }
}

void PhysicalMemory::Write(std::uint64_t address, std::span<const std::uint8_t> bytes)
{
    CheckRange(address, bytes.size());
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

std::vector<std::uint8_t> PhysicalMemory::Read(std::uint64_t address, std::size_t length) const
{
    std::vector<std::uint8_t> out(length);
    Read(address, std::span<std::uint8_t>(out));
    return out;
}

std::uint64_t PhysicalMemory::ReadValue(std::uint64_t address, std::uint32_t size) const
{
    std::uint8_t bytes[8] = {};
    Read(address, std::span<std::uint8_t>(bytes, std::min<std::uint32_t>(size, 8)));
    std::uint64_t value = 0;
    for (std::uint32_t i = 0; i < 8; ++i) {
        value |= std::uint64_t{bytes[i]} << (8 * i);
    }
    return value;
}

void PhysicalMemory::WriteValue(std::uint64_t address, std::uint32_t size, std::uint64_t value)
{
    std::uint8_t bytes[8];
    for (std::uint32_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    Write(address, std::span<const std::uint8_t>(bytes, std::min<std::uint32_t>(size, 8)));
}

void PhysicalMemory::Zero(std::uint64_t address, std::uint64_t length)
{
    CheckRange(address, length);
    // Whole pages are dropped from the file (they read 0 again); the ragged
    // ends are written.
    std::uint64_t first = (address + kPageSize - 1) / kPageSize * kPageSize;
    std::uint64_t last = (address + length) / kPageSize * kPageSize;
    if (first < last && fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(first),
                                  static_cast<off_t>(last - first)) == 0) {
        std::vector<std::uint8_t> head(static_cast<std::size_t>(first - address)),
            tail(static_cast<std::size_t>(address + length - last));
        Write(address, head);
        Write(last, tail);
        return;
    }
    std::vector<std::uint8_t> zeros(static_cast<std::size_t>(length));
    Write(address, zeros);
}

MemoryView PhysicalMemory::View(std::uint64_t address, std::uint64_t length) const
{
    return MemoryView(fd_, address, length);
}

const Mapping *PhysicalMemory::Map(std::uint64_t physical, std::uint32_t length)
{
    std::uint64_t span = length == 0 ? 1 : length;
    if (physical >= kLimit || span > kLimit - physical) {
        return nullptr;
    }
    std::uint64_t offset = physical % kPageSize;
    void *base = mmap(nullptr, static_cast<std::size_t>(offset + span), PROT_READ | PROT_WRITE, MAP_SHARED,
                      fd_, static_cast<off_t>(physical - offset));
    if (base == MAP_FAILED) {
        return nullptr;
    }
    RunHooks(physical, span, true);
    Mapping mapping{nextHandle_++, physical, length, static_cast<std::uint8_t *>(base) + offset};
    return &(mappings_[mapping.handle] = mapping);
}

bool PhysicalMemory::Unmap(std::uintptr_t handle, const void *linear)
{
    auto it = mappings_.find(handle);
    if (it == mappings_.end() || it->second.linear != linear) {
        return false;
    }
    Mapping mapping = it->second;
    mappings_.erase(it);
    RunHooks(mapping.physical, mapping.length == 0 ? 1 : mapping.length, false);
    UnmapLinear(mapping);
    return true;
}

std::vector<Mapping> PhysicalMemory::OpenMappings() const
{
    std::vector<Mapping> out;
    for (const auto &[handle, mapping] : mappings_) {
        (void)handle;
        out.push_back(mapping);
    }
    return out;
}

void PhysicalMemory::RunHooks(std::uint64_t physical, std::uint64_t length, bool opened)
{
    // Copy: a hook may claim or release regions.
    auto regions = regions_;
    for (const auto &region : regions) {
        if (!Overlaps(physical, length, region.base, region.size)) {
            continue;
        }
        std::uint64_t from = std::max(physical, region.base);
        std::uint64_t to = std::min(physical + length, region.base + region.size);
        if (opened) {
            region.device->MappingOpened(*this, from, to - from);
        } else {
            region.device->MappingClosed(*this, from, to - from);
        }
    }
}

} // namespace sim
