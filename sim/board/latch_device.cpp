/*
 * Stores one byte per port and builds wider accesses from consecutive ports: with 0x34 and 0x12 in
 * two neighbours, a two-byte read gives 0x1234. Ports without a cell read 0xFF.
 */
#include "sim/board/latch_device.h"

namespace sim {

void LatchDevice::set(std::uint32_t port, std::uint8_t value, bool readOnly)
{
    cells_[port] = Cell{value, readOnly};
}

std::uint8_t LatchDevice::value(std::uint32_t port) const
{
    auto it = cells_.find(port);
    return it == cells_.end() ? std::uint8_t{0xFF} : it->second.value;
}

std::uint32_t LatchDevice::read(std::uint32_t port, std::uint32_t size)
{
    std::uint32_t result = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        result |= std::uint32_t{value(port + i)} << (8 * i);
    }
    return result;
}

void LatchDevice::write(std::uint32_t port, std::uint32_t value, std::uint32_t size)
{
    for (std::uint32_t i = 0; i < size; ++i) {
        // operator[] creates a writable cell for a port not held yet, so holds() is true for it
        // after the write.
        Cell &cell = cells_[port + i];
        if (!cell.readOnly) {
            cell.value = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
}

} // namespace sim
