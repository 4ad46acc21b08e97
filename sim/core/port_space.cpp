/*
 * Routes a port access to the device at its first port and trims values to the access size.
 */
#include "sim/core/port_space.h"

namespace sim {

std::uint32_t PortSpace::SizeMask(std::uint32_t size)
{
    // Shifting a 32-bit value by 32 is undefined, so size 4 takes the constant; size 2 gives
    // 0x10000 - 1 = 0xFFFF.
    return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1u;
}

bool PortSpace::Claimed(std::uint32_t port, std::uint32_t size) const
{
    // A size of 0 is checked as one port.
    for (std::uint32_t i = 0; i < (size == 0 ? 1 : size); ++i) {
        if (!DeviceAt(port + i)) {
            return false;
        }
    }
    return true;
}

std::uint32_t PortSpace::Read(std::uint32_t port, std::uint32_t size) const
{
    PortDevice *device = DeviceAt(port);
    return (device ? device->Read(port, size) : 0xFFFFFFFFu) & SizeMask(size);
}

void PortSpace::Write(std::uint32_t port, std::uint32_t value, std::uint32_t size) const
{
    if (PortDevice *device = DeviceAt(port)) {
        device->Write(port, value & SizeMask(size), size);
    }
}

void PortSpace::WriteWithRegisters(std::uint32_t port, std::uint32_t value, std::uint32_t size,
                                   const HwaccRegisterImage &registers) const
{
    if (PortDevice *device = DeviceAt(port)) {
        device->WriteWithRegisters(port, value & SizeMask(size), size, registers);
    }
}

} // namespace sim
