#include "sim/core/msr_space.h"

namespace sim {

MsrAccess MsrSpace::Read(std::uint32_t index) const
{
    MsrAccess access{0, false};
    devices_.FirstAnswering(index, [&](MsrDevice &device) {
        if (auto value = device.Read(index)) {
            access = {*value, true};
            return true;
        }
        return false;
    });
    return access;
}

bool MsrSpace::Write(std::uint32_t index, std::uint64_t value) const
{
    return devices_.FirstAnswering(index, [&](MsrDevice &device) { return device.Write(index, value); });
}

} // namespace sim
