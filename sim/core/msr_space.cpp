/*
 * Offers each access to the devices over its index in the order AllAt gives and stops at the first
 * that answers; later ones never see it.
 */
#include "sim/core/msr_space.h"

namespace sim {

MsrAccess MsrSpace::Read(std::uint32_t index) const
{
    for (MsrDevice *device : devices_.AllAt(index)) {
        if (auto value = device->Read(index)) {
            return {*value, true};
        }
    }
    return {0, false};
}

bool MsrSpace::Write(std::uint32_t index, std::uint64_t value) const
{
    for (MsrDevice *device : devices_.AllAt(index)) {
        if (device->Write(index, value)) {
            return true;
        }
    }
    return false;
}

} // namespace sim
