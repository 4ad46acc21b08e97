/*
 * Sends an access to the device decoding its first port and trims values to the access width in
 * both directions, so an unclaimed one-byte read gives 0xFF. The device gets the whole access,
 * even if it runs past the end of its range.
 */
#include "sim/board/port_space.h"

namespace sim {

std::uint32_t PortSpace::sizeMask(std::uint32_t size)
{
    // Four bytes are handled apart because shifting a 32-bit value by 32 is undefined; size 2
    // gives 0xFFFF.
    return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1u;
}

std::uint32_t PortSpace::read(std::uint32_t port, std::uint32_t size) const
{
    PortDevice *device = deviceAt(port);
    return (device ? device->read(port, size) : 0xFFFFFFFFu) & sizeMask(size);
}

void PortSpace::write(std::uint32_t port, std::uint32_t value, std::uint32_t size) const
{
    if (PortDevice *device = deviceAt(port)) {
        device->write(port, value & sizeMask(size), size);
    }
}

void PortSpace::writeWithRegisters(std::uint32_t port, std::uint32_t value, std::uint32_t size,
                                   const HwaccRegisterImage &registers) const
{
    if (PortDevice *device = deviceAt(port)) {
        device->writeWithRegisters(port, value & sizeMask(size), size, registers);
    }
}

} // namespace sim
