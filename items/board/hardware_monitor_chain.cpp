// Group 0x06: hardware monitor readings, in registration order.
#include "items/board/hardware_monitor_items.h"
#include "items/framework/registration_chains.h"

namespace {

// Per-fan byte 7 of the fan records of "ZentBreezeSetupData" (the CPU OPT
// fan shares the CPU fan's record) and the two chassis headers' status bytes.
constexpr FanLimitsFromVariables kCpuFanLimits{7, 0};
// Lower-speed bytes lie 28 apart from fan to fan: 7, 35, 63, 91, 119. A byte of 4 gives a minimum
// of (4 + 1) x 100 = 500 rpm, and 0 gives a minimum of 0.
constexpr FanLimitsFromVariables kSysFanLimits{35, 13};
// A status byte of 2 at offset 21 hides Chassis Fan 2 at construction, as offset 13 does for
// Chassis Fan 1.
constexpr FanLimitsFromVariables kAux1FanLimits{63, 21};
// A second number of 0 means that no status byte is read, so this fan is not hidden that way.
constexpr FanLimitsFromVariables kAux2FanLimits{91, 0};
constexpr FanLimitsFromVariables kAux3FanLimits{119, 0};

// The count includes both ends: 200 + 7001 - 1 = 7200 rpm at the top. The fan item replaces the
// minimum with the variable's, unless that passes the top: byte 72 would give 7300, so 200 stays.
constexpr RangeParameters kFanRange{.minimum = 200, .count = 7001};

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup06Header>(3),
    RegisteredItem<ItemKey::kCpuTemperature, C_HWM_TEMPERATURE_ITEM, SensorOf(ItemKey::kCpuTemperature),
                   TemperatureLimitFromVariable{}>(
        Reading("CPU", {.minimum = 350, .count = 701, .defaultValue = 750})),
    RegisteredItem<ItemKey::kCpuPackageTemperature, C_HWM_TEMPERATURE_ITEM,
                   SensorOf(ItemKey::kCpuPackageTemperature)>(
        Reading("CPU Package", {.minimum = 350, .count = 1451, .defaultValue = 1500})),
    RegisteredItem<ItemKey::kMotherboardTemperature, C_HWM_TEMPERATURE_ITEM,
                   SensorOf(ItemKey::kMotherboardTemperature)>(
        Reading("Motherboard", {.minimum = 350, .count = 551, .defaultValue = 600})),
    RegisteredItem<ItemKey::kVrmTemperature, C_HWM_TEMPERATURE_ITEM, SensorOf(ItemKey::kVrmTemperature)>(
        Reading("VRM Thermistor", {.minimum = 0, .count = 1401, .defaultValue = 1100})),
    RegisteredItem<ItemKey::kCpuFanSpeed, C_HWM_FAN_ITEM, SensorOf(ItemKey::kCpuFanSpeed), kCpuFanLimits>(
        Reading("CPU Fan", kFanRange)),
    RegisteredItem<ItemKey::kCpuOptFanSpeed, C_HWM_FAN_ITEM, SensorOf(ItemKey::kCpuOptFanSpeed),
                   kCpuFanLimits>(Reading("CPU OPT Fan", kFanRange)),
    RegisteredItem<ItemKey::kChassisFan1Speed, C_HWM_FAN_ITEM, SensorOf(ItemKey::kChassisFan1Speed),
                   kSysFanLimits>(Reading("Chassis Fan 1", kFanRange)),
    RegisteredItem<ItemKey::kChassisFan2Speed, C_HWM_FAN_ITEM, SensorOf(ItemKey::kChassisFan2Speed),
                   kAux1FanLimits>(Reading("Chassis Fan 2", kFanRange)),
    RegisteredItem<ItemKey::kChassisFan3Speed, C_HWM_FAN_ITEM, SensorOf(ItemKey::kChassisFan3Speed),
                   kAux2FanLimits>(Reading("Chassis Fan 3", kFanRange)),
    RegisteredItem<ItemKey::kAioPumpSpeed, C_HWM_FAN_ITEM, SensorOf(ItemKey::kAioPumpSpeed), kAux3FanLimits>(
        Reading("AIO Pump", {.minimum = 0, .count = 7201})),
    RegisteredItem<ItemKey::kCpuCoreVoltage, C_HWM_VOLTAGE_ITEM, SensorOf(ItemKey::kCpuCoreVoltage)>(
        Reading("CPU Core Voltage", {.minimum = 0, .count = 1701})),
    RegisteredItem<ItemKey::kPlus12Voltage, C_HWM_VOLTAGE_ITEM, SensorOf(ItemKey::kPlus12Voltage)>(
        Reading("+12V", {.minimum = 10800, .count = 2401})),
    RegisteredItem<ItemKey::kPlus5Voltage, C_HWM_VOLTAGE_ITEM, SensorOf(ItemKey::kPlus5Voltage)>(
        Reading("+5V", {.minimum = 4500, .count = 1001})),
    RegisteredItem<ItemKey::kPlus3p3Voltage, C_HWM_VOLTAGE_ITEM, SensorOf(ItemKey::kPlus3p3Voltage)>(
        Reading("+3.3V", {.minimum = 2970, .count = 661})),
    RegisteredItem<ItemKey::kMemoryControllerVoltage, C_HWM_VOLTAGE_ITEM,
                   SensorOf(ItemKey::kMemoryControllerVoltage)>(
        Reading("Memory Controller Voltage", {.minimum = 1000, .count = 1001})),
    RegisteredItem<ItemKey::kSystemAgentVoltage, C_HWM_VOLTAGE_ITEM, SensorOf(ItemKey::kSystemAgentVoltage)>(
        Reading("CPU System Agent Voltage", {.minimum = 700, .count = 1101})),
};

} // namespace

// constinit has the chain built at compile time, so it is ready before constructors of static
// objects run.
constinit const RegistrationChain kHardwareMonitorChain = ChainOf(kHardwareMonitorShape, kSteps);
