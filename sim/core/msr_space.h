// Model-specific registers: devices over index ranges. A device may decline
// an index inside its range (a register file answers only the registers it
// holds); the next older device over the index is asked then. An index no
// device answers reads 0 and ignores writes.
#ifndef SIM_CORE_MSR_SPACE_H
#define SIM_CORE_MSR_SPACE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sim/core/device_ranges.h"

namespace sim {

class MsrDevice {
public:
    virtual ~MsrDevice() = default;
    // The register's value, or nothing when the device does not answer index.
    virtual std::optional<std::uint64_t> Read(std::uint32_t index) = 0;
    // false when the device does not answer index.
    virtual bool Write(std::uint32_t index, std::uint64_t value) = 0;
};

struct MsrAccess {
    std::uint64_t value = 0;
    bool known = true; // false: no device answered the index
};

class MsrSpace {
public:
    void Attach(std::uint32_t first, std::uint32_t last, std::shared_ptr<MsrDevice> device,
                std::string name = {})
    {
        devices_.Attach(first, last, std::move(device), std::move(name));
    }
    void Detach(const MsrDevice *device) { devices_.Detach(device); }
    void Clear() { devices_.Clear(); }

    MsrAccess Read(std::uint32_t index) const;
    // false when no device answered the index.
    bool Write(std::uint32_t index, std::uint64_t value) const;

private:
    DeviceRanges<MsrDevice> devices_{"MSR"};
};

} // namespace sim

#endif
