// The graphics ratio bytes of the processor's memory-mapped register
// block: the ratio limit at 0xFEDC5994 (0xFF: no limit set; written by
// software) and the maximum ratio at 0xFEDC5998 (read only). Both are read
// and written through mappings of their page; they lie inside the flash
// window, which a mapping of the window shows unchanged.
#ifndef SIM_DEVICES_GRAPHICS_RATIO_GRAPHICS_RATIO_H
#define SIM_DEVICES_GRAPHICS_RATIO_GRAPHICS_RATIO_H

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"
#include "sim/core/memory_registers.h"
#include "sim/core/register_file.h"

namespace sim {

struct Machine;

struct GraphicsRatioConfig {
    std::uint8_t limit = 0xFF;
    std::uint8_t maximum = 0;
};

void ParseGraphicsRatioSection(GraphicsRatioConfig &config, const nlohmann::json &value,
                               const std::string &where);

struct RegisterWriteRecord {
    std::uint64_t timeMs = 0;
    RegisterAccess access;
};

class GraphicsRatio : public Device {
public:
    static constexpr std::uint64_t kBase = 0xFEDC5994;
    static constexpr std::uint32_t kLimitOffset = 0;   // 0xFEDC5994
    static constexpr std::uint32_t kMaximumOffset = 4; // 0xFEDC5998

    GraphicsRatio(Machine &machine, const GraphicsRatioConfig &config);

    nlohmann::ordered_json Describe() const override;

    std::uint8_t Limit() const { return static_cast<std::uint8_t>(registers_.Get(kLimitOffset)); }
    std::uint8_t Maximum() const { return static_cast<std::uint8_t>(registers_.Get(kMaximumOffset)); }
    RegisterFile &Registers() { return registers_; }
    // Every write that reached the two bytes.
    TransactionLog<RegisterWriteRecord> &Log() { return log_; }

private:
    Machine &machine_;
    RegisterFile registers_{kMaximumOffset + 1};
    MemoryRegisters view_{registers_, kBase, 0x00};
    TransactionLog<RegisterWriteRecord> log_;
};

} // namespace sim

#endif
