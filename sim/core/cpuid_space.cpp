/*
 * Keeps CPUID devices in the order they were added and searches from the back, so a later device
 * can override single leaves of an earlier one.
 */
#include "sim/core/cpuid_space.h"

namespace sim {

void CpuidSpace::AddDevice(std::shared_ptr<CpuidDevice> device)
{
    devices_.push_back(std::move(device));
}

void CpuidSpace::RemoveDevice(const CpuidDevice *device)
{
    std::erase_if(devices_, [&](const auto &held) { return held.get() == device; });
}

std::pair<CpuidRegs, bool> CpuidSpace::Query(std::uint32_t leaf, std::uint32_t subleaf) const
{
    for (auto it = devices_.rbegin(); it != devices_.rend(); ++it) {
        if (auto answer = (*it)->Cpuid(leaf, subleaf)) {
            return {*answer, true};
        }
    }
    // The flag tells an unanswered leaf from a device that answered four zeros.
    return {CpuidRegs{}, false};
}

} // namespace sim
