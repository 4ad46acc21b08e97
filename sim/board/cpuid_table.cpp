/*
 * Answers a CPUID query from the devices first, then from the entry for the exact subleaf, then
 * from the leaf's kAnySubleaf entry.
 */
#include "sim/board/cpuid_table.h"

#include <algorithm>

namespace sim {

void CpuidTable::set(std::uint32_t leaf, std::uint32_t subleaf, CpuidRegs regs)
{
    entries_[{leaf, subleaf}] = regs;
}

void CpuidTable::addDevice(std::shared_ptr<CpuidDevice> device)
{
    devices_.push_back(std::move(device));
}

void CpuidTable::removeDevice(const CpuidDevice *device)
{
    std::erase_if(devices_, [&](const auto &held) { return held.get() == device; });
}

void CpuidTable::clear()
{
    entries_.clear();
    devices_.clear();
}

std::pair<CpuidRegs, bool> CpuidTable::query(std::uint32_t leaf, std::uint32_t subleaf) const
{
    // Walked backwards, so the device added last is asked first; one that returns nothing passes
    // the query on.
    for (auto it = devices_.rbegin(); it != devices_.rend(); ++it) {
        if (auto answer = (*it)->cpuid(leaf, subleaf)) {
            return {*answer, true};
        }
    }
    if (auto it = entries_.find({leaf, subleaf}); it != entries_.end()) {
        return {it->second, true};
    }
    if (auto it = entries_.find({leaf, kAnySubleaf}); it != entries_.end()) {
        return {it->second, true};
    }
    // The false tells this apart from a known leaf whose registers are all zero.
    return {CpuidRegs{}, false};
}

} // namespace sim
