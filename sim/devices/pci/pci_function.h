// One function's 4 KiB PCI configuration space: the standard header's
// identity registers (read only) and the command and status registers,
// over which a device defines its own registers.
#ifndef SIM_DEVICES_PCI_PCI_FUNCTION_H
#define SIM_DEVICES_PCI_PCI_FUNCTION_H

#include <cstdint>
#include <string>

#include "sim/core/register_file.h"

namespace sim {

struct PciAddress {
    std::uint8_t bus = 0;
    std::uint8_t device = 0;   // 0..31
    std::uint8_t function = 0; // 0..7

    auto operator<=>(const PciAddress &) const = default;
    // "0:31.4"
    std::string Text() const;
};

struct PciIdentity {
    std::uint16_t vendorId = 0x8086;
    std::uint16_t deviceId = 0;
    std::uint8_t revision = 0;
    std::uint32_t classCode = 0; // base class, subclass, interface (24 bits)
    std::uint8_t headerType = 0;
    std::uint16_t subsystemVendorId = 0;
    std::uint16_t subsystemId = 0;
};

class PciFunction {
public:
    static constexpr std::uint32_t kConfigSize = 0x1000;
    static constexpr std::uint32_t kVendorId = 0x00;
    static constexpr std::uint32_t kDeviceId = 0x02;
    static constexpr std::uint32_t kCommand = 0x04;
    static constexpr std::uint32_t kStatus = 0x06;
    static constexpr std::uint32_t kRevisionClass = 0x08;
    static constexpr std::uint32_t kHeaderType = 0x0E;
    static constexpr std::uint32_t kSubsystem = 0x2C;

    PciFunction(std::string name, const PciIdentity &identity);

    const std::string &Name() const { return name_; }
    std::uint16_t VendorId() const { return static_cast<std::uint16_t>(registers_.Get(kVendorId)); }
    std::uint16_t DeviceId() const { return static_cast<std::uint16_t>(registers_.Get(kDeviceId)); }
    // The device's own registers go here (Define, OnWrite, OnRead).
    RegisterFile &Registers() { return registers_; }
    const RegisterFile &Registers() const { return registers_; }

private:
    std::string name_;
    RegisterFile registers_{kConfigSize};
};

} // namespace sim

#endif
