// The class arguments of the regulator, auxiliary rail and memory PMIC
// rows of group 0x03.
#ifndef ITEMS_CPU_EXTERNAL_VOLTAGE_ROWS_H
#define ITEMS_CPU_EXTERNAL_VOLTAGE_ROWS_H

#include "items/cpu/pmic_items.h"
#include "items/cpu/regulator_voltage_items.h"

inline constexpr VrmRail kCoreVrmRail{regulator::kCoreRail, false, "velaD1+ dOutValue  : 0x%x\n",
                                      "velaC1+ nVolIndex  : 0x%x\n", "velaC2+ nVolIndex  : 0x%x\n"};
inline constexpr VrmRail kGraphicsVrmRail{regulator::kGraphicsRail, true, "velaD2+ dOutValue  : 0x%x\n",
                                          "velaC3+ nVolIndex  : 0x%x\n", "velaC4+ nVolIndex  : 0x%x\n"};

// Auxiliary regulators at 7-bit addresses 0x10 and 0x15.
inline constexpr uint8_t kAuxRegulatorA = 0x10;
inline constexpr uint8_t kAuxRegulatorB = 0x15;

// PMIC fields: registers, bit field, index offset, then the range the
// constructor gives (step 0: from the DRAM step select sub-item).
inline constexpr PmicField kSpdHubVldoField{{0x2B}, 1, {6, 2}, 0, 1700, 100, 4};
inline constexpr PmicField kSpdHubVddioField{{0x2B}, 1, {1, 2}, 0, 900, 100, 4};
inline constexpr PmicField kDramVddField{{0x21}, 1, {1, 7}, 0, 800, 0, 128};
inline constexpr PmicField kDramVddqField{{0x25}, 1, {1, 7}, 0, 800, 0, 128};
inline constexpr PmicField kDramVppField{{0x27}, 1, {1, 7}, 0, 1500, 5, 128};
inline constexpr PmicField kDramVddFrequencyField{{0x29}, 1, {4, 2}, 0, 750, 250, 4};
inline constexpr PmicField kDramVddqFrequencyField{{0x2A}, 1, {4, 2}, 0, 750, 250, 4};
inline constexpr PmicField kDramVppFrequencyField{{0x2A}, 1, {0, 2}, 0, 750, 250, 4};
inline constexpr PmicField kDramCurrentField{{0x1C, 0x1E, 0x1F}, 3, {2, 6}, 1, 125, 125, 63};

inline constexpr RangeParameters kVrmVoltageRange{
    .minimum = 60000, .step = 500, .count = 221, .flags = ITEM_FLAG_DIRECT};

// A rail of the auxiliary regulators: minimum in 10^-2 mV, 10 mV steps.
consteval DescriptorWords AuxRail(const char *name, int32_t minimum, uint32_t count, uint32_t centre)
{
    return Range(name, {.minimum = minimum,
                        .step = 1000,
                        .count = count,
                        .scale = Scale::kHundredth,
                        .defaultValue = centre,
                        .flags = ITEM_FLAG_DIRECT});
}

consteval DescriptorWords PmicRange(const char *name, int32_t minimum, uint32_t step, uint32_t count)
{
    return Range(name, {.minimum = minimum, .step = step, .count = count, .flags = ITEM_FLAG_DIRECT});
}

#endif
