// Model-specific registers: devices over index ranges in front of a plain
// register file. An index nobody holds reads 0 and ignores writes.
#ifndef SIM_BOARD_MSR_SPACE_H
#define SIM_BOARD_MSR_SPACE_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/device_ranges.h"

namespace sim {

class MsrDevice {
public:
    virtual ~MsrDevice() = default;
    virtual std::uint64_t read(std::uint32_t index) = 0;
    virtual void write(std::uint32_t index, std::uint64_t value) = 0;
};

struct MsrAccess {
    std::uint64_t value = 0;
    bool known = true; // false: no device and no register held the index
};

class MsrSpace {
public:
    void attach(std::uint32_t first, std::uint32_t last, std::shared_ptr<MsrDevice> device,
                std::string name = {})
    {
        devices_.attach(first, last, std::move(device), std::move(name));
    }
    void detach(const MsrDevice *device) { devices_.detach(device); }
    void clear();

    // The register file (profile values); writes to a held register store.
    void set(std::uint32_t index, std::uint64_t value);
    std::optional<std::uint64_t> registerValue(std::uint32_t index) const;

    // A device or the register file holds index.
    bool holds(std::uint32_t index) const { return devices_.at(index) || registers_.contains(index); }

    MsrAccess read(std::uint32_t index) const;
    bool write(std::uint32_t index, std::uint64_t value);

private:
    DeviceRanges<MsrDevice> devices_{"MSR"};
    std::map<std::uint32_t, std::uint64_t> registers_;
};

} // namespace sim

#endif
