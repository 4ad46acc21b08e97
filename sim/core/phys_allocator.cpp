/*
 * Hands out page-aligned ranges of one pool, first fit, from a map of taken blocks ordered by
 * address. Place only finds an address; nothing is reserved until Take records it, so two calls of
 * Place in a row give the same answer.
 */
#include "sim/core/phys_allocator.h"

#include <stdexcept>

namespace sim {

namespace {

std::uint64_t RoundUp(std::uint64_t value)
{
    return (value + PhysAllocator::kAlignment - 1) / PhysAllocator::kAlignment * PhysAllocator::kAlignment;
}

} // namespace

void PhysAllocator::Configure(std::uint64_t base, std::uint64_t size)
{
    if (base % kAlignment != 0 || size == 0) {
        throw std::invalid_argument("allocation pool must be page aligned and not empty");
    }
    base_ = base;
    size_ = size;
    // Forgets the open blocks, but nextRelease_ runs on, so their old release values do not match
    // new blocks.
    byAddress_.clear();
}

std::optional<std::uint64_t> PhysAllocator::Place(std::uint32_t size) const
{
    // Size 0 still takes a page; sizes 1 and 4096 need 4096 bytes, 4097 needs 8192.
    std::uint64_t need = RoundUp(size == 0 ? 1 : size);
    std::uint64_t cursor = base_;
    for (const auto &[address, block] : byAddress_) {
        // The gap before this block; the unsigned difference relies on recorded blocks lying at or
        // above the cursor.
        if (address - cursor >= need) {
            break;
        }
        cursor = address + RoundUp(block.size == 0 ? 1 : block.size);
    }
    if (cursor + need > base_ + size_) {
        return std::nullopt;
    }
    return cursor;
}

Allocation PhysAllocator::Take(std::uint64_t physical, std::uint32_t size)
{
    Allocation block{nextRelease_++, physical, size};
    byAddress_[physical] = block;
    return block;
}

std::optional<Allocation> PhysAllocator::Give(std::uintptr_t release)
{
    for (auto it = byAddress_.begin(); it != byAddress_.end(); ++it) {
        // The map is keyed by address, so a release value has to be searched for.
        if (it->second.release == release) {
            Allocation block = it->second;
            byAddress_.erase(it);
            return block;
        }
    }
    return std::nullopt;
}

std::vector<Allocation> PhysAllocator::Open() const
{
    std::vector<Allocation> out;
    for (const auto &[address, block] : byAddress_) {
        (void)address;
        out.push_back(block);
    }
    return out;
}

} // namespace sim
