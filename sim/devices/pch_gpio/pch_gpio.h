// The PCH's GPIO communities in its private configuration space: one 64
// KiB page per community at 0xE0000000 | port id << 16, with a 32-bit DW0
// pad configuration register at each pad's offset (bit 0 TX state, bit 1
// RX state, bit 8 TX disable, bit 9 RX disable). The board's pads are the
// profile's; the rest of a page reads 0 and keeps what is written. The RX
// state bit follows the pad's input level while its input buffer is on (0
// while it is off), refreshed when a mapping opens; when a mapping closes,
// every pad whose DW0 changed is logged.
#ifndef SIM_DEVICES_PCH_GPIO_PCH_GPIO_H
#define SIM_DEVICES_PCH_GPIO_PCH_GPIO_H

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"
#include "sim/core/physical_memory.h"

namespace sim {

struct Machine;

struct PchPadConfig {
    std::string label;
    std::uint8_t portId = 0;
    std::uint16_t offset = 0; // of DW0 in the community's page
    std::uint32_t dw0 = 0;
    bool input = false; // the level at the pad
};

struct PchGpioConfig {
    std::vector<std::uint8_t> communities; // port ids with a page
    std::vector<PchPadConfig> pads;
};

void ParsePchGpioSection(PchGpioConfig &config, const nlohmann::json &value, const std::string &where);

struct PadChange {
    std::uint64_t timeMs = 0;
    std::string label;
    std::uint32_t address = 0;
    std::uint32_t before = 0;
    std::uint32_t after = 0;
};

class PchGpio : public Device, public MemoryDevice {
public:
    static constexpr std::uint32_t kBase = 0xE0000000;
    static constexpr std::uint32_t kPageSize = 0x10000;
    static constexpr std::uint32_t kTxState = 1u << 0;
    static constexpr std::uint32_t kRxState = 1u << 1;
    static constexpr std::uint32_t kTxDisable = 1u << 8;
    static constexpr std::uint32_t kRxDisable = 1u << 9;

    PchGpio(Machine &machine, const PchGpioConfig &config);

    static std::uint32_t AddressOf(std::uint8_t portId, std::uint16_t offset)
    {
        return kBase | std::uint32_t{portId} << 16 | offset;
    }
    // The pad's DW0 as memory holds it, RX state refreshed.
    std::uint32_t Dw0(std::uint8_t portId, std::uint16_t offset);
    void SetDw0(std::uint8_t portId, std::uint16_t offset, std::uint32_t value);
    void SetInput(std::uint8_t portId, std::uint16_t offset, bool high);
    const std::vector<PchPadConfig> &Pads() const { return pads_; }

    TransactionLog<PadChange> &Log() { return log_; }

    void MappingOpened(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length) override;
    void MappingClosed(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length) override;
    // The communities and every pad's DW0 with its decoded buffers and levels.
    nlohmann::ordered_json Describe() const override;

private:
    PchPadConfig *Find(std::uint8_t portId, std::uint16_t offset);
    std::vector<std::uint8_t> communities_;
    void Refresh(const PchPadConfig &pad);

    Machine &machine_;
    std::vector<PchPadConfig> pads_;
    std::vector<std::uint32_t> seen_; // DW0 of each pad when its mapping opened
    TransactionLog<PadChange> log_;
};

} // namespace sim

#endif
