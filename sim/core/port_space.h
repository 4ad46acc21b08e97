// I/O port space: devices attached to port ranges.
#ifndef SIM_CORE_PORT_SPACE_H
#define SIM_CORE_PORT_SPACE_H

#include <cstdint>
#include <memory>
#include <string>

#include "include/hwacc.h"
#include "sim/core/device_ranges.h"

namespace sim {

// A device decoding a range of I/O ports. size is 1, 2 or 4 bytes; a read
// returns the value in the low size bytes.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual std::uint32_t Read(std::uint32_t port, std::uint32_t size) = 0;
    virtual void Write(std::uint32_t port, std::uint32_t value, std::uint32_t size) = 0;
    // A write with the processor's general registers loaded (a software SMI
    // finds its arguments there). Devices that do not care see a plain write.
    virtual void WriteWithRegisters(std::uint32_t port, std::uint32_t value, std::uint32_t size,
                                    const HwaccRegisterImage &registers)
    {
        (void)registers;
        Write(port, value, size);
    }
};

// Unclaimed ports read all ones and ignore writes. A later attach over the
// same ports takes precedence, so a device can override a profile latch.
class PortSpace {
public:
    void Attach(std::uint32_t first, std::uint32_t last, std::shared_ptr<PortDevice> device,
                std::string name = {})
    {
        devices_.Attach(first, last, std::move(device), std::move(name));
    }
    void Detach(const PortDevice *device) { devices_.Detach(device); }
    void Clear() { devices_.Clear(); }

    // The device decoding port, or null.
    PortDevice *DeviceAt(std::uint32_t port) const { return devices_.At(port); }
    // Every byte of a size-byte access at port has a device.
    bool Claimed(std::uint32_t port, std::uint32_t size) const;

    std::uint32_t Read(std::uint32_t port, std::uint32_t size) const;
    void Write(std::uint32_t port, std::uint32_t value, std::uint32_t size) const;
    void WriteWithRegisters(std::uint32_t port, std::uint32_t value, std::uint32_t size,
                            const HwaccRegisterImage &registers) const;

    static std::uint32_t SizeMask(std::uint32_t size);

private:
    DeviceRanges<PortDevice> devices_{"port", 0x10000};
};

} // namespace sim

#endif
