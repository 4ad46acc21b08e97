// A plain register file on I/O ports: each port holds one byte that reads
// back what was last written (or the profile's value). Multi-byte accesses
// cover consecutive ports, low byte first.
#ifndef SIM_BOARD_LATCH_DEVICE_H
#define SIM_BOARD_LATCH_DEVICE_H

#include <cstdint>
#include <map>

#include "sim/board/port_space.h"

namespace sim {

class LatchDevice : public PortDevice {
public:
    // readOnly: writes are ignored (a fixed strap or status value).
    void set(std::uint32_t port, std::uint8_t value, bool readOnly = false);
    std::uint8_t value(std::uint32_t port) const;
    bool holds(std::uint32_t port) const { return cells_.contains(port); }

    std::uint32_t read(std::uint32_t port, std::uint32_t size) override;
    void write(std::uint32_t port, std::uint32_t value, std::uint32_t size) override;

private:
    struct Cell {
        std::uint8_t value = 0xFF;
        bool readOnly = false;
    };
    std::map<std::uint32_t, Cell> cells_;
};

} // namespace sim

#endif
