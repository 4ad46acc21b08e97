// I/O port space: devices attached to port ranges.
#ifndef SIM_BOARD_PORT_SPACE_H
#define SIM_BOARD_PORT_SPACE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hwacc.h"
#include "sim/board/device_ranges.h"

namespace sim {

// A device decoding a range of I/O ports. size is 1, 2 or 4 bytes; a read
// returns the value in the low size bytes.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual std::uint32_t read(std::uint32_t port, std::uint32_t size) = 0;
    virtual void write(std::uint32_t port, std::uint32_t value, std::uint32_t size) = 0;
    // A write with the processor's general registers loaded (a software SMI
    // finds its arguments there). Devices that do not care see a plain write.
    virtual void writeWithRegisters(std::uint32_t port, std::uint32_t value, std::uint32_t size,
                                    const HwaccRegisterImage &registers)
    {
        (void)registers;
        write(port, value, size);
    }
};

// Unclaimed ports read all ones and ignore writes. A later attach over the
// same ports takes precedence, so a device can override a profile latch.
class PortSpace {
public:
    void attach(std::uint32_t first, std::uint32_t last, std::shared_ptr<PortDevice> device,
                std::string name = {})
    {
        devices_.attach(first, last, std::move(device), std::move(name));
    }
    void detach(const PortDevice *device) { devices_.detach(device); }
    void clear() { devices_.clear(); }

    // The device decoding port, or null.
    PortDevice *deviceAt(std::uint32_t port) const { return devices_.at(port); }

    std::uint32_t read(std::uint32_t port, std::uint32_t size) const;
    void write(std::uint32_t port, std::uint32_t value, std::uint32_t size) const;
    void writeWithRegisters(std::uint32_t port, std::uint32_t value, std::uint32_t size,
                            const HwaccRegisterImage &registers) const;

    static std::uint32_t sizeMask(std::uint32_t size);

private:
    DeviceRanges<PortDevice> devices_{"port"};
};

} // namespace sim

#endif
