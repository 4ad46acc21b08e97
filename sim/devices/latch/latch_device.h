// A plain register file on I/O ports: each port holds one byte that reads
// back what was last written (or the profile's value). Multi-byte accesses
// cover consecutive ports, low byte first. The profile's "ports" section is
// one such latch (the POST code port, straps and fixed status values).
#ifndef SIM_DEVICES_LATCH_LATCH_DEVICE_H
#define SIM_DEVICES_LATCH_LATCH_DEVICE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"
#include "sim/core/port_space.h"

namespace sim {

struct Machine;

// size bytes of value on consecutive ports, low byte first.
struct PortEntry {
    std::uint32_t port = 0;
    std::uint32_t value = 0;
    std::uint32_t size = 1;
    bool readOnly = false;
};

struct PortsConfig {
    std::vector<PortEntry> ports;
};

void ParsePortsSection(PortsConfig &config, const nlohmann::json &value, const std::string &where);

class LatchDevice : public Device, public PortDevice {
public:
    explicit LatchDevice(std::string name = "latch") : Device(std::move(name)) {}
    // The profile's latch, attached over every port it holds.
    LatchDevice(Machine &machine, const PortsConfig &config);

    nlohmann::ordered_json Describe() const override;

    // readOnly: writes are ignored (a fixed strap or status value).
    void Set(std::uint32_t port, std::uint8_t value, bool readOnly = false);
    std::uint8_t Value(std::uint32_t port) const;
    bool Holds(std::uint32_t port) const { return cells_.contains(port); }

    std::uint32_t Read(std::uint32_t port, std::uint32_t size) override;
    void Write(std::uint32_t port, std::uint32_t value, std::uint32_t size) override;

private:
    struct Cell {
        std::uint8_t value = 0xFF;
        bool readOnly = false;
    };
    std::map<std::uint32_t, Cell> cells_;
};

} // namespace sim

#endif
