/*
 * Keeps one byte per port in a map and serves wider reads and writes by splitting them over
 * consecutive ports, low byte first. The profile's entries and Set fill the map, and the port
 * handlers work on the same cells. A port without a cell reads as 0xFF.
 */
#include "sim/devices/latch/latch_device.h"

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"

namespace sim {

LatchDevice::LatchDevice(Machine &machine, const PortsConfig &config) : Device("ports")
{
    for (const auto &entry : config.ports) {
        for (std::uint32_t i = 0; i < entry.size; ++i) {
            // Value 0x1234 with size 2 at port 0x80 stores 0x34 at 0x80 and 0x12 at 0x81.
            Set(entry.port + i, static_cast<std::uint8_t>(entry.value >> (8 * i)), entry.readOnly);
        }
        machine.ports.Attach(entry.port, entry.port + entry.size - 1, Unowned<PortDevice>(this), "ports");
    }
}

void LatchDevice::Set(std::uint32_t port, std::uint8_t value, bool readOnly)
{
    cells_[port] = Cell{value, readOnly};
}

std::uint8_t LatchDevice::Value(std::uint32_t port) const
{
    auto it = cells_.find(port);
    return it == cells_.end() ? std::uint8_t{0xFF} : it->second.value;
}

std::uint32_t LatchDevice::Read(std::uint32_t port, std::uint32_t size)
{
    std::uint32_t result = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        result |= std::uint32_t{Value(port + i)} << (8 * i);
    }
    return result;
}

void LatchDevice::Write(std::uint32_t port, std::uint32_t value, std::uint32_t size)
{
    for (std::uint32_t i = 0; i < size; ++i) {
        // Indexing creates a missing cell with its defaults, so a write to a new port is kept.
        // Read-only is tested per byte: a wide write can change some ports and skip others.
        Cell &cell = cells_[port + i];
        if (!cell.readOnly) {
            cell.value = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
}

nlohmann::ordered_json LatchDevice::Describe() const
{
    nlohmann::ordered_json out;
    auto &ports = out["ports"] = nlohmann::ordered_json::object();
    for (const auto &[port, cell] : cells_) {
        std::string value = HexText(cell.value, 2);
        if (cell.readOnly) {
            value += " (read only)";
        }
        ports[HexText(port, 2)] = value;
    }
    return out;
}

} // namespace sim
