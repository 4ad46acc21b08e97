// Every item id of the module as a named constant. Slots and registration
// rows take these, so a mistyped id is a compile error rather than a fresh,
// empty slot. Listed by group in registration order.
#ifndef ITEMS_FRAMEWORK_ITEM_IDS_H
#define ITEMS_FRAMEWORK_ITEM_IDS_H

#include <stdint.h>

enum class ItemKey : uint32_t {
    // Group 0x00: module identity.
    kGroup00Header = 0x000600A0,
    kItemFlag = 0x00060001,
    kItemCapability = 0x00060008,
    kItemControl = 0x00060009,
    kNewCpuInstalled = 0x00070005,
    kIdentity0006000C = 0x0006000C,

    // Group 0x03: CPU overclocking, with its firmware-variable sub-items.
    kGroup03Header = 0x030600A0,
    // Default ratio of performance core 0 to 7 (no id 0x0300FF18).
    kDefaultPerformanceCoreRatio0 = 0x0300FF13,
    kDefaultPerformanceCoreRatio1 = 0x0300FF14,
    kDefaultPerformanceCoreRatio2 = 0x0300FF15,
    kDefaultPerformanceCoreRatio3 = 0x0300FF16,
    kDefaultPerformanceCoreRatio4 = 0x0300FF17,
    kDefaultPerformanceCoreRatio5 = 0x0300FF19,
    kDefaultPerformanceCoreRatio6 = 0x0300FF1A,
    kDefaultPerformanceCoreRatio7 = 0x0300FF1B,
    kPerformanceCoreCount = 0x0300FF20,
    kEfficientCoreCount = 0x0300FF21,
    kApSettingsByte10 = 0x0300FF22, // read by no item
    // Used when the ratio limits are not programmable.
    kLowestEfficientCoreRatio = 0x0300FF23,
    // Ratio mode (2 when per-core ratios are stored) and the stored ratio of
    // core 0 to 7, for the performance and then the efficient cores.
    kPerformanceCoreRatioMode = 0x03FF0001,
    kStoredPerformanceCoreRatio0 = 0x03FF0002,
    kStoredPerformanceCoreRatio1 = 0x03FF0003,
    kStoredPerformanceCoreRatio2 = 0x03FF0004,
    kStoredPerformanceCoreRatio3 = 0x03FF0005,
    kStoredPerformanceCoreRatio4 = 0x03FF0006,
    kStoredPerformanceCoreRatio5 = 0x03FF0007,
    kStoredPerformanceCoreRatio6 = 0x03FF0008,
    kStoredPerformanceCoreRatio7 = 0x03FF0009,
    kEfficientCoreRatioMode = 0x03FF0011,
    kStoredEfficientCoreRatio0 = 0x03FF0012,
    kStoredEfficientCoreRatio1 = 0x03FF0013,
    kStoredEfficientCoreRatio2 = 0x03FF0014,
    kStoredEfficientCoreRatio3 = 0x03FF0015,
    kStoredEfficientCoreRatio4 = 0x03FF0016,
    kStoredEfficientCoreRatio5 = 0x03FF0017,
    kStoredEfficientCoreRatio6 = 0x03FF0018,
    kStoredEfficientCoreRatio7 = 0x03FF0019,
    kStoredGraphicsRatio = 0x03FF0050,
    kSettingsByte333 = 0x03FF0090, // read by no item
    // 2 when the DRAM supply voltages step by 10 mV, else by 5 mV.
    kDramVoltageStepSelect = 0x03FF0020,
    kBclkFrequency = 0x03010011,
    kCpuGraphicsFrequency = 0x03010060,
    kPerformanceCoreSelect = 0x030600F0,
    kEfficientCoreSelect = 0x030600F5,
    kDefaultPerformanceCoreRatio = 0x030600F9,
    kPerformanceCoreRatio = 0x03060013,
    kEfficientCoreRatio = 0x03060015,
    kCpuCacheRatio = 0x030600FD,
    kAvxOffset = 0x03060F0A,
    kGlobalCoreSvidVoltage = 0x030D0012,
    kCpuSystemAgentVoltage = 0x030D0022,
    kCpuL2Voltage = 0x030D0026,
    kCacheSvidVoltage = 0x030D0028,
    // Regulator and auxiliary rail voltages, the memory PMICs.
    kVrmCoreVoltage = 0x03020027,
    kMemoryControllerRail = 0x03020019,
    kCpuInputVoltage = 0x03020034,
    kCpu1p8SmallRail = 0x03020035,
    kPllTerminationVoltage = 0x03020036,
    kPchCoreVoltage = 0x03020037,
    kPch1p05PrimaryVoltage = 0x03020038,
    kPch1p8PrimaryVoltage = 0x03020039,
    kVrmGraphicsVoltage = 0x03020061,
    kSpdHubVldo = 0x030E0010,
    kSpdHubVddio = 0x030E0014,
    kDramVddVoltage = 0x030E0016,
    kDramVddqVoltage = 0x030E0017,
    kDramVppVoltage = 0x030E0018,
    kDramVddFrequency = 0x030E0020,
    kDramVddqFrequency = 0x030E0021,
    kDramVppFrequency = 0x030E0023,
    kDramCurrentCapability = 0x030E0025,
    kDoesPmicExist = 0x030E0019,
    kPmicSelect = 0x030E001A,

    // Group 0x04: fan control.
    kGroup04Header = 0x040600A0,
    kCpuFanControl = 0x04070010,
    kSysFanControl = 0x04070070,
    kAux1FanControl = 0x04070060,
    kAux2FanControl = 0x04070050,
    kAux3FanControl = 0x04070040,
    kCpuFanMode = 0x04060018,
    kSysFanMode = 0x04070078,
    kAux1FanMode = 0x04070068,
    kAux2FanMode = 0x04070058,
    kAux3FanMode = 0x04070048,
    kCpuFanLowSpeedSwitch = 0x040D001D,
    kSysFanLowSpeedSwitch = 0x040D007D,
    kAux1FanLowSpeedSwitch = 0x040D006D,
    kAux2FanLowSpeedSwitch = 0x040D005D,
    kFanTemperatureFeed = 0x04060022,
    kFanMultiSource = 0x040D002B,
    kFanSourceList0 = 0x04070080, // the source lists of fan numbers 0-15 follow on
    kFanSourceList15 = 0x0407008F,
    kGpuTemperature = 0x0406002C,
    kDramTemperature = 0x0406002D,

    // Group 0x06: hardware monitor readings.
    kGroup06Header = 0x060600A0,
    kCpuTemperature = 0x06030012,
    kCpuPackageTemperature = 0x06030015,
    kMotherboardTemperature = 0x06030020,
    kVrmTemperature = 0x06030021,
    kCpuFanSpeed = 0x06040013,
    kCpuOptFanSpeed = 0x06040050,
    kChassisFan1Speed = 0x06040051,
    kChassisFan2Speed = 0x06040059,
    kChassisFan3Speed = 0x0604005D,
    kAioPumpSpeed = 0x0604005E,
    kCpuCoreVoltage = 0x06020011,
    kPlus12Voltage = 0x06020080,
    kPlus5Voltage = 0x06020081,
    kPlus3p3Voltage = 0x06020082,
    kMemoryControllerVoltage = 0x06020083,
    kSystemAgentVoltage = 0x06020091,

    // Group 0x09: tuning profile.
    kGroup09Header = 0x090600A0,
    kCustomizedRatioSetting = 0x09060001,
    kNovaOverclocking = 0x09080000,

    // Group 0x0B: power management and package power.
    kGroup0BHeader = 0x0B0600A0,
    kTurboProfileNumber = 0x0B24FF00,
    // 1 when the profile number is 0, else 0.
    kTurboProfileIsDefault = 0x0B24FF16,
    kSystemPerformance = 0x0B060001,
    kSetTurboProfile = 0x0B060024,
    kSpeedStep = 0x0B070060,
    kCpuCStates = 0x0B070061,
    kPackageCStateLimit = 0x0B070062,
    kPciExpressNativePowerManagement = 0x0B070063,
    kNativeAspm = 0x0B070064,
    kDmiLinkAspmControl = 0x0B070065,
    kAspm = 0x0B070066,
    kDmiAspm = 0x0B070067,
    kDmiGen3Aspm = 0x0B070068,
    kPegAspm = 0x0B070069,
    kHotPlug1 = 0x0B070070,
    kHotPlug2 = 0x0B070071,
    kHotPlug3 = 0x0B070072,
    kHotPlug4 = 0x0B070073,
    kHotPlug5 = 0x0B070074,
    kHotPlug6 = 0x0B070075,
    kSetPowerSaveCState = 0x0B060055,
    // Package power inputs: the setup's fixed limits (non-zero when set), the
    // configured limits in watts, the processor's generation and core
    // counts, the power-saving switch.
    kPowerLimit2Override = 0x0B24FF84,
    kCtdpPowerLimit2 = 0x0B24FF85,
    kCpuGeneration = 0x0B24FF86,
    kNumberOfSupportedCores = 0x0B24FF87,
    kNumberOfSupportedAtomCores = 0x0B24FF88,
    kPowerLimit1Override = 0x0B24FF89,
    kCtdpPowerLimit1 = 0x0B24FF8A,
    kPowerSavingMode = 0x0B24FF8B,
    kPptCtrl = 0x0B060080,
    kPptLimit = 0x0B060081,
    kPptValue = 0x0B060082,
    kPptPsFlag = 0x0B060083,

    // Group 0x0E: voltage regulator settings.
    kGroup0EHeader = 0x0E0600A0,
    kCpuLoadLineCalibration = 0x0E080020,
    kCpuCurrentCapability = 0x0E080021,
    kCpuVrmSwitchingFrequency = 0x0E070022,
    kFixedCpuVrmSwitchingFrequency = 0x0E010025,
    kCpuPowerDutyControl = 0x0E080024,
    kCpuPowerPhaseControl = 0x0E080026,
    kCpuGraphicsLoadLineCalibration = 0x0E08002A,
    kCpuGraphicsCurrentCapability = 0x0E08002B,
    kCpuGraphicsVrmSwitchingFrequency = 0x0E070072,
    kFixedCpuGraphicsSwitchingFrequency = 0x0E010075,

    // Group 0x10: boot settings.
    kGroup10Header = 0x100600A0,
    kEnterSetup = 0x10070002,
    kFastBoot = 0x10080003,
    kBootModeAfterG3 = 0x10080004,

    // Group 0x11: watchdog timer.
    kGroup11Header = 0x110600A0,
    kWatchdogTimer = 0x11060007,

    // Group 0x13: LED switches.
    kLedS0Switch = 0x13060040,
    kLedS5Switch = 0x13060044,
};

// 0xGGTTNNNN: group (31-24), type (23-16), number (15-0).
using ItemId = uint32_t;

constexpr ItemId IdOf(ItemKey key)
{
    return static_cast<ItemId>(key);
}

constexpr uint32_t GroupOf(ItemKey key)
{
    return IdOf(key) >> 24;
}

#endif
