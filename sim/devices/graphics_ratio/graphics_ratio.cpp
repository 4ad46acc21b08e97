#include "sim/devices/graphics_ratio/graphics_ratio.h"

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"

namespace sim {

GraphicsRatio::GraphicsRatio(Machine &machine, const GraphicsRatioConfig &config)
    : Device("graphicsRatio"), machine_(machine)
{
    registers_.Define(
        {.offset = kLimitOffset, .width = 1, .name = "graphics ratio limit", .value = config.limit});
    registers_.Define({.offset = kMaximumOffset,
                       .width = 1,
                       .name = "graphics maximum ratio",
                       .value = config.maximum,
                       .readOnly = 0xFF});
    registers_.Observe([this](const RegisterAccess &access) {
        if (access.write) {
            log_.Append(RegisterWriteRecord{machine_.clock.Now(), access});
        }
    });
    // The bytes lie inside the flash window: a mapping of their page reaches
    // them, a mapping of the window reaches the flash.
    view_.AnswerMappingsUpTo(PhysicalMemory::kPageSize);
    machine.memory.Claim(kBase, registers_.Size(), Unowned<MemoryDevice>(&view_), "graphics ratio");
}

nlohmann::ordered_json GraphicsRatio::Describe() const
{
    return {{"base", HexText(kBase, 8)},
            {"registers", DescribeRegisters(registers_)},
            {"writes", log_.Records().size()}};
}

} // namespace sim
