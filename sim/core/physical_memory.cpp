#include "sim/core/physical_memory.h"

#include "sim/core/caller_poison.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace sim {

namespace {

// Both ranges are half-open, so neighbours do not overlap: 0x1000+0x1000 and 0x2000+0x1000 give
// 0x2000 < 0x2000, which is false.
bool Overlaps(std::uint64_t aBase, std::uint64_t aLength, std::uint64_t bBase, std::uint64_t bLength)
{
    return aBase < bBase + bLength && bBase < aBase + aLength;
}

void CheckRange(std::uint64_t address, std::uint64_t length)
{
    // Subtracting from the limit instead of adding address and length keeps a huge length from
    // wrapping round to a small sum. The first test must come first, or the subtraction itself
    // could wrap.
    if (address > PhysicalMemory::kLimit || length > PhysicalMemory::kLimit - address) {
        throw std::out_of_range("physical range beyond the decoded space");
    }
}

} // namespace

MemoryView::MemoryView(const MemoryFile &file, std::uint64_t address, std::uint64_t length)
    : file_(file), length_(length), address_(address)
{
    CheckRange(address, length);
    span_ = length == 0 ? 1 : length;
    bytes_ = static_cast<std::uint8_t *>(file.MapView(address, span_, ViewKind::kBoard));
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
        file_ = std::exchange(other.file_, std::nullopt);
        bytes_ = std::exchange(other.bytes_, nullptr);
        length_ = std::exchange(other.length_, 0);
        address_ = std::exchange(other.address_, 0);
        span_ = std::exchange(other.span_, 0);
    }
    return *this;
}

void MemoryView::Release()
{
    if (bytes_) {
        file_->UnmapView(bytes_, address_, span_, ViewKind::kBoard);
        bytes_ = nullptr;
    }
    file_.reset();
}

PhysicalMemory::PhysicalMemory() : file_(kLimit)
{
}

PhysicalMemory::~PhysicalMemory()
{
    trapped_.clear();
    for (const Mapping &mapping : mappings_) {
        UnmapLinear(mapping);
    }
}

void PhysicalMemory::UnmapLinear(const Mapping &mapping)
{
    const std::uint64_t span = mapping.length == 0 ? 1 : mapping.length;
    // The bytes go back out of the callers' reach, but for those another
    // open mapping shares.
    PoisonForCallers(mapping.linear, static_cast<std::size_t>(span));
    const auto *from = static_cast<const std::uint8_t *>(mapping.linear);
    for (const Mapping &other : mappings_) {
        const auto *otherFrom = static_cast<const std::uint8_t *>(other.linear);
        const std::uint64_t otherSpan = other.length == 0 ? 1 : other.length;
        if (other.handle != mapping.handle && otherFrom < from + span && from < otherFrom + otherSpan) {
            UnpoisonForCallers(other.linear, static_cast<std::size_t>(otherSpan));
        }
    }
    file_.UnmapView(mapping.linear, mapping.physical, span, mapping.kind);
}

void PhysicalMemory::Claim(std::uint64_t base, std::uint64_t size, std::shared_ptr<MemoryDevice> device,
                           std::string name, CallerAccess access)
{
    CheckRange(base, size);
    if (!device || size == 0) {
        throw std::invalid_argument("memory region " + name + " is empty or has no device");
    }
    regions_.push_back(MemoryRegion{base, size, std::move(device), std::move(name), access});
    Bound();
}

void PhysicalMemory::Release(const MemoryDevice *device)
{
    std::erase_if(regions_, [&](const MemoryRegion &region) { return region.device.get() == device; });
    Bound();
}

void PhysicalMemory::Bound()
{
    claimedFrom_ = claimedTo_ = 0;
    for (const auto &region : regions_) {
        if (claimedFrom_ == claimedTo_) {
            claimedFrom_ = region.base;
            claimedTo_ = region.base + region.size;
        } else {
            claimedFrom_ = std::min(claimedFrom_, region.base);
            claimedTo_ = std::max(claimedTo_, region.base + region.size);
        }
    }
}

void PhysicalMemory::Read(std::uint64_t address, std::span<std::uint8_t> out) const
{
    CheckRange(address, out.size());
    file_.Read(address, out);
}

void PhysicalMemory::Write(std::uint64_t address, std::span<const std::uint8_t> bytes)
{
    CheckRange(address, bytes.size());
    file_.Write(address, bytes);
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
    // Sizes above 8 are cut to 8, and bytes past size stay 0, so a 2-byte read of 34 12 gives
    // 0x1234 with the upper bits clear.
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
    // The first page boundary at or after the start, and the last one at or before the end. For
    // address 0x1800 and length 0x2000 these are 0x2000 and 0x3000: one page is discarded and
    // 0x800 bytes are written on either side.
    std::uint64_t last = (address + length) / kPageSize * kPageSize;
    if (first < last && file_.Discard(first, last - first)) {
        std::vector<std::uint8_t> head(static_cast<std::size_t>(first - address)),
            tail(static_cast<std::size_t>(address + length - last));
        Write(address, head);
        Write(last, tail);
        return;
    }
    // Reached when the range holds no whole page, or when Discard reports failure; the entire
    // range is then written as zeros.
    std::vector<std::uint8_t> zeros(static_cast<std::size_t>(length));
    Write(address, zeros);
}

MemoryView PhysicalMemory::View(std::uint64_t address, std::uint64_t length) const
{
    return MemoryView(file_, address, length);
}

const Mapping *PhysicalMemory::Map(std::uint64_t physical, std::uint32_t length)
{
    std::uint64_t span = length == 0 ? 1 : length;
    if (physical >= kLimit || span > kLimit - physical) {
        return nullptr;
    }
    // Plain memory (most mappings): no device to tell, nothing to trap.
    const bool claimed = Claimed(physical, span);
    // A mapping with bytes a read-only region owns gets pages of its own,
    // so that its write trap is its own.
    const ViewKind kind =
        !claimed || ReadOnlyParts(physical, span).empty() ? ViewKind::kCaller : ViewKind::kCallerOwn;
    void *linear = file_.TryMapView(physical, span, kind);
    if (!linear) {
        return nullptr;
    }
    UnpoisonForCallers(linear, static_cast<std::size_t>(span));
    std::vector<TrappedPart> trapped;
    if (claimed) {
        RunHooks(physical, span, true);
        // After the hooks, which may have claimed or released regions.
        trapped = ReadOnlyParts(physical, span);
        TrapParts(trapped, physical, linear);
    }
    Mapping mapping{nextHandle_++, physical, length, linear, kind};
    if (!trapped.empty()) {
        trapped_[mapping.handle] = std::move(trapped);
    }
    // Handles only grow: the newest mapping goes last.
    mappings_.push_back(mapping);
    return &mappings_.back();
}

bool PhysicalMemory::Unmap(std::uintptr_t handle, const void *linear)
{
    auto it = FindMapping(handle);
    if (it == mappings_.end() || it->linear != linear) {
        return false;
    }
    Mapping mapping = *it;
    mappings_.erase(it);
    std::vector<TrappedPart> trapped;
    if (!trapped_.empty()) {
        if (auto found = trapped_.find(handle); found != trapped_.end()) {
            trapped = std::move(found->second);
            trapped_.erase(found);
        }
    }
    const std::uint64_t span = mapping.length == 0 ? 1 : mapping.length;
    if (Claimed(mapping.physical, span)) {
        RunHooks(mapping.physical, span, false, &trapped);
    }
    // The pages are writable again before the view goes.
    trapped.clear();
    UnmapLinear(mapping);
    return true;
}

std::vector<Mapping>::const_iterator PhysicalMemory::FindMapping(std::uintptr_t handle) const
{
    auto it = std::lower_bound(mappings_.begin(), mappings_.end(), handle,
                               [](const Mapping &mapping, std::uintptr_t wanted) { return mapping.handle < wanted; });
    return it != mappings_.end() && it->handle == handle ? it : mappings_.end();
}

const Mapping *PhysicalMemory::OpenMapping(std::uintptr_t handle) const
{
    auto it = FindMapping(handle);
    return it == mappings_.end() ? nullptr : &*it;
}

std::vector<Mapping> PhysicalMemory::OpenMappings() const
{
    return mappings_;
}

bool PhysicalMemory::Claimed(std::uint64_t physical, std::uint64_t length) const
{
    // Most mappings lie below or above every region.
    if (!Overlaps(physical, length, claimedFrom_, claimedTo_ - claimedFrom_)) {
        return false;
    }
    for (const auto &region : regions_) {
        if (Overlaps(physical, length, region.base, region.size)) {
            return true;
        }
    }
    return false;
}

void PhysicalMemory::RunHooks(std::uint64_t physical, std::uint64_t length, bool opened,
                              const std::vector<TrappedPart> *trapped)
{
    // The regions the mapping overlaps, copied (but for their names): a
    // hook may claim or release regions. A mapping overlaps a few regions
    // at most; they are kept here, without an allocation, up to kHeld.
    struct Hooked {
        std::uint64_t base = 0;
        std::uint64_t size = 0;
        std::shared_ptr<MemoryDevice> device;
        CallerAccess access = CallerAccess::kReadWrite;
    };
    constexpr std::size_t kHeld = 4;
    Hooked held[kHeld];
    std::vector<Hooked> more;
    std::size_t count = 0;
    for (const auto &region : regions_) {
        if (Overlaps(physical, length, region.base, region.size)) {
            Hooked hooked{region.base, region.size, region.device, region.access};
            if (count < kHeld) {
                held[count] = std::move(hooked);
            } else {
                more.push_back(std::move(hooked));
            }
            ++count;
        }
    }
    const auto outer = hooked_;
    hooked_ = std::pair{physical, length};
    for (std::size_t i = 0; i < count; ++i) {
        const Hooked &region = i < kHeld ? held[i] : more[i - kHeld];
        if (!region.device->Answers(physical, length)) {
            continue;
        }
        std::uint64_t from = std::max(physical, region.base);
        std::uint64_t to = std::min(physical + length, region.base + region.size);
        if (opened) {
            region.device->MappingOpened(*this, from, to - from);
            continue;
        }
        if (region.access != CallerAccess::kReadOnly || !trapped) {
            region.device->MappingClosed(*this, from, to - from);
            continue;
        }
        // The parts the region owned in this mapping, each as far as a
        // write may have changed it.
        for (const TrappedPart &part : *trapped) {
            if (part.device != region.device.get()) {
                continue;
            }
            if (!part.trap) {
                region.device->MappingClosed(*this, part.physical, part.length);
                continue;
            }
            for (const auto &[changedFrom, changedTo] : part.trap->MayHaveChanged()) {
                region.device->MappingClosed(*this, part.physical + changedFrom, changedTo - changedFrom);
            }
        }
    }
    hooked_ = outer;
}

std::vector<PhysicalMemory::TrappedPart> PhysicalMemory::ReadOnlyParts(std::uint64_t physical,
                                                                       std::uint64_t length) const
{
    std::vector<TrappedPart> trapped;
    for (const auto &region : regions_) {
        if (region.access != CallerAccess::kReadOnly || !Overlaps(physical, length, region.base, region.size) ||
            !region.device->Answers(physical, length)) {
            continue;
        }
        // The region's part of the mapping less what other devices that
        // answer this mapping claim inside it.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> parts{
            {std::max(physical, region.base), std::min(physical + length, region.base + region.size)}};
        for (const auto &other : regions_) {
            if (&other == &region || !other.device->Answers(physical, length)) {
                continue;
            }
            std::vector<std::pair<std::uint64_t, std::uint64_t>> rest;
            for (const auto &[first, end] : parts) {
                const std::uint64_t otherEnd = other.base + other.size;
                if (otherEnd <= first || other.base >= end) {
                    rest.emplace_back(first, end);
                    continue;
                }
                if (first < other.base) {
                    rest.emplace_back(first, other.base);
                }
                if (otherEnd < end) {
                    rest.emplace_back(otherEnd, end);
                }
            }
            parts = std::move(rest);
        }
        for (const auto &[first, end] : parts) {
            trapped.push_back(TrappedPart{region.device.get(), first, end - first, nullptr});
        }
    }
    return trapped;
}

void PhysicalMemory::TrapParts(std::vector<TrappedPart> &parts, std::uint64_t physical, void *linear)
{
    for (TrappedPart &part : parts) {
        auto *bytes = static_cast<std::uint8_t *>(linear) + (part.physical - physical);
        part.trap = WriteTrap::Set(bytes, part.length);
    }
}

bool PhysicalMemory::Answering(const MemoryRegion &region) const
{
    // The device is asked about the whole mapping, not about the part clipped to its region.
    return !hooked_ || region.device->Answers(hooked_->first, hooked_->second);
}

} // namespace sim
