// Group 0x03: CPU overclocking items, in registration order.
#include "items/cpu/avx_offset_item.h"
#include "items/cpu/bclk_item.h"
#include "items/cpu/external_voltage_rows.h"
#include "items/cpu/graphics_ratio_item.h"
#include "items/cpu/internal_voltage_item.h"
#include "chips/msr.h"
#include "chips/oc_conversions.h"
#include "items/cpu/ratio_items.h"
#include "items/framework/nvram_item.h"
#include "items/framework/registration_chains.h"
#include "items/framework/sub_item_run.h"

namespace {

// The row holds the addresses of item slots, which are constants, so it can be built at compile
// time although the items themselves are created during registration. The first slot is the
// sub-item at field 0 of the C_OCMR_AP_ITEM group in kSteps. The row is passed to
// C_CORE_SELECT_ITEM by value as a template argument, unlike the turbo ratio and voltage rows,
// which are passed by address, so its members must stay usable as constant template arguments.
constexpr CoreSelectRow kPerformanceCores{&ItemSlot<ItemKey::kPerformanceCoreCount>, &PerformanceCoreCount};
// The efficient-core count comes from field 1 of the same C_OCMR_AP_ITEM group. The second member
// is null because this row supplies no counterpart to PerformanceCoreCount; code that uses a
// CoreSelectRow therefore has to accept null there. The L2 voltage row reads the same count slot,
// so moving or renaming the sub-item affects both.
constexpr CoreSelectRow kEfficientCores{&ItemSlot<ItemKey::kEfficientCoreCount>, nullptr};

constexpr TurboRatioRow kDefaultPerformanceRatios{
    .selector = &ItemSlot<ItemKey::kPerformanceCoreSelect>,
    .ratioLimitMsr = 0,
    .defaultRatio = &DefaultPerformanceCoreRatios::Slot,
    .lowestRatio = nullptr,
    .staging = nullptr,
    .storedRatio = nullptr,
    .ratioMode = nullptr,
    .raisesMaxOcRatio = false,
};

constexpr TurboRatioRow kPerformanceRatios{
    .selector = &ItemSlot<ItemKey::kPerformanceCoreSelect>,
    .ratioLimitMsr = msr::kPerformanceTurboRatioLimit,
    .defaultRatio = nullptr,
    .lowestRatio = nullptr,
    .staging = &gPerformanceRatios,
    .storedRatio = &StoredPerformanceCoreRatios::Slot,
    .ratioMode = &ItemSlot<ItemKey::kPerformanceCoreRatioMode>,
    .raisesMaxOcRatio = true,
};

constexpr TurboRatioRow kEfficientRatios{
    .selector = &ItemSlot<ItemKey::kEfficientCoreSelect>,
    .ratioLimitMsr = msr::kEfficientTurboRatioLimit,
    .defaultRatio = nullptr,
    .lowestRatio = &ItemSlot<ItemKey::kLowestEfficientCoreRatio>,
    .staging = &gEfficientRatios,
    .storedRatio = &StoredEfficientCoreRatios::Slot,
    .ratioMode = &ItemSlot<ItemKey::kEfficientCoreRatioMode>,
    .raisesMaxOcRatio = false,
};

// Internal voltages: offset from -999 mV (system agent: 0 to 999 mV), target
// from 250 mV (system agent: 700 mV).
constexpr char kPairTrace[] = "*ptr  : 0x%X, *(ptr + 1)  : 0x%X\n";
// This text differs from kPairTrace only in having one space instead of two before the second
// colon. Keep the two apart if the trace output has to stay the same character for character.
// SetInternalVoltage passes a pair's key and then its value to whichever format the row names, so
// a replacement must take exactly two unsigned hexadecimal arguments in that order.
constexpr char kSystemAgentPairTrace[] = "*ptr  : 0x%X, *(ptr + 1) : 0x%X\n";

// Offset index i means i - 999 mV, so the 1999 indices run from -999 to +999 mV and index 999 is
// no offset. Target index i means 250 + i mV: the default index 750 is 1000 mV and the last index,
// 1670, is 1920 mV. Target index 0 is special, since a set turns it into a target of 0 instead of
// 250 mV, which makes 251 mV the lowest target that can be requested. The defaults and counts are
// indices, not millivolts, so changing a base shifts the voltage behind each of them.
constexpr InternalVoltageRow kGlobalCoreVoltage{.domain = VoltageDomain::kCores,
                                                .offsetMinimum = -999,
                                                .offsetCount = 1999,
                                                .targetBase = 250,
                                                .targetDefault = 750,
                                                .targetCount = 1671,
                                                .pairTrace = kPairTrace,
                                                .requiredCores = nullptr};
// This domain takes no negative offset: index i is simply i mV, from 0 to 999. A negative offset
// found in the hardware is therefore shown as index 0. The target starts higher and spans less
// than in the other rows: the default index 300 is 700 + 300 = 1000 mV, and the last index, 900,
// is 1600 mV. An index of 901 or more is refused before anything is sent.
constexpr InternalVoltageRow kSystemAgentVoltage{.domain = VoltageDomain::kSystemAgent,
                                                 .offsetMinimum = 0,
                                                 .offsetCount = 1000,
                                                 .targetBase = 700,
                                                 .targetDefault = 300,
                                                 .targetCount = 901,
                                                 .pairTrace = kSystemAgentPairTrace,
                                                 .requiredCores = nullptr};
// The ranges equal those of the core row, but this is the only voltage row that depends on a core
// count. The item's constructor reads the slot named in requiredCores and marks the item internal
// when the count is 0 or the slot is still empty. The efficient-core count must therefore be
// registered before the L2 item; if it came later in kSteps, the item would be internal even on a
// processor that has efficient cores.
constexpr InternalVoltageRow kL2Voltage{.domain = VoltageDomain::kL2,
                                        .offsetMinimum = -999,
                                        .offsetCount = 1999,
                                        .targetBase = 250,
                                        .targetDefault = 750,
                                        .targetCount = 1671,
                                        .pairTrace = kPairTrace,
                                        .requiredCores = &ItemSlot<ItemKey::kEfficientCoreCount>};
// The cache item drives the ring domain, and the domain is what separates this row from the core
// row, since all ranges are the same. Reading clamps to those ranges: a hardware target of 1100 mV
// becomes index 850, while one of 2000 mV becomes the last index, 1670. With requiredCores null,
// the constructor makes no core-count check.
constexpr InternalVoltageRow kCacheVoltage{.domain = VoltageDomain::kRing,
                                           .offsetMinimum = -999,
                                           .offsetCount = 1999,
                                           .targetBase = 250,
                                           .targetDefault = 750,
                                           .targetCount = 1671,
                                           .pairTrace = kPairTrace,
                                           .requiredCores = nullptr};

// The per-core ratio sub-items, member Core of their run: the default
// ratios at bytes 2-9 of the AP data, the stored ratios one byte each from
// FirstOffset of the settings.
template <uint32_t Core>
constexpr RegistrationStep DefaultRatio()
{
    return InternalItem<DefaultPerformanceCoreRatios::Key(Core), C_OCMR_AP_ITEM,
                        VariableField{1, 2 + Core}>();
}

template <class Run, uint32_t FirstOffset, uint32_t Core>
constexpr RegistrationStep StoredRatio()
{
    return InternalItem<Run::Key(Core), C_OCMR_ITEM, VariableField{1, FirstOffset + Core}>();
}

// Ratio items: the value is an index from ratio 8.
constexpr RangeParameters kRatioRange{.minimum = 8, .step = 1, .count = 76};

// The firmware-variable sub-items come right after the header: the ratio,
// voltage and memory power-IC items read and store through them.
constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup03Header>(0),
    DefaultRatio<0>(),
    DefaultRatio<1>(),
    DefaultRatio<2>(),
    DefaultRatio<3>(),
    DefaultRatio<4>(),
    DefaultRatio<5>(),
    DefaultRatio<6>(),
    DefaultRatio<7>(),
    InternalItem<ItemKey::kPerformanceCoreCount, C_OCMR_AP_ITEM, VariableField{1, 0}>(),
    InternalItem<ItemKey::kEfficientCoreCount, C_OCMR_AP_ITEM, VariableField{1, 1}>(),
    InternalItem<ItemKey::kApSettingsByte10, C_OCMR_AP_ITEM, VariableField{1, 10}>(),
    InternalItem<ItemKey::kLowestEfficientCoreRatio, C_OCMR_AP_ITEM, VariableField{1, 11}>(),
    InternalItem<ItemKey::kPerformanceCoreRatioMode, C_OCMR_ITEM, VariableField{1, 53}>(),
    StoredRatio<StoredPerformanceCoreRatios, 54, 0>(),
    StoredRatio<StoredPerformanceCoreRatios, 54, 1>(),
    StoredRatio<StoredPerformanceCoreRatios, 54, 2>(),
    StoredRatio<StoredPerformanceCoreRatios, 54, 3>(),
    StoredRatio<StoredPerformanceCoreRatios, 54, 4>(),
    StoredRatio<StoredPerformanceCoreRatios, 54, 5>(),
    StoredRatio<StoredPerformanceCoreRatios, 54, 6>(),
    StoredRatio<StoredPerformanceCoreRatios, 54, 7>(),
    InternalItem<ItemKey::kEfficientCoreRatioMode, C_OCMR_ITEM, VariableField{1, 71}>(),
    StoredRatio<StoredEfficientCoreRatios, 72, 0>(),
    StoredRatio<StoredEfficientCoreRatios, 72, 1>(),
    StoredRatio<StoredEfficientCoreRatios, 72, 2>(),
    StoredRatio<StoredEfficientCoreRatios, 72, 3>(),
    StoredRatio<StoredEfficientCoreRatios, 72, 4>(),
    StoredRatio<StoredEfficientCoreRatios, 72, 5>(),
    StoredRatio<StoredEfficientCoreRatios, 72, 6>(),
    StoredRatio<StoredEfficientCoreRatios, 72, 7>(),
    InternalItem<ItemKey::kStoredGraphicsRatio, C_OCMR_ITEM, VariableField{1, 51}>(),
    InternalItem<ItemKey::kSettingsByte333, C_OCMR_ITEM, VariableField{1, 333}>(),
    InternalItem<ItemKey::kDramVoltageStepSelect, C_OCMR_ITEM, VariableField{1, 413}>(),
    RegisteredItem<ItemKey::kBclkFrequency, C_OCMR_ITEM_BCLK, VariableField{4, 1}>(
        Range("BCLK Frequency", {.minimum = int32_t(kBaseClockMinimumKhz),
                                 .step = kBaseClockStepKhz,
                                 .count = kBaseClockCount,
                                 .scale = Scale::kTenth,
                                 .defaultValue = 6000,
                                 .flags = ITEM_FLAG_DIRECT})),
    RegisteredItem<ItemKey::kCpuGraphicsFrequency, GT_RATIO_ITEM>(
        Range("CPU Graphics Frequency",
              {.minimum = 1, .count = 60, .scale = Scale::kHundred, .flags = ITEM_FLAG_DIRECT})),
    RegisteredItem<ItemKey::kPerformanceCoreSelect, C_CORE_SELECT_ITEM, kPerformanceCores>(
        Setting("Physical performance core select", ITEM_FLAG_HIDDEN)),
    RegisteredItem<ItemKey::kEfficientCoreSelect, C_CORE_SELECT_ITEM, kEfficientCores>(
        Setting("Physical efficient core select", ITEM_FLAG_HIDDEN)),
    RegisteredItem<ItemKey::kDefaultPerformanceCoreRatio, C_TURBO_RATIO_ITEM, &kDefaultPerformanceRatios>(
        Range("Default Performance Core Ratio", {.minimum = 8, .count = 76, .flags = ITEM_FLAG_MONITOR})),
    RegisteredItem<ItemKey::kPerformanceCoreRatio, C_TURBO_RATIO_ITEM, &kPerformanceRatios>(
        Range("Performance Core Ratio", kRatioRange)),
    RegisteredItem<ItemKey::kEfficientCoreRatio, C_TURBO_RATIO_ITEM, &kEfficientRatios>(
        Range("Efficient Core Ratio", kRatioRange)),
    RegisteredItem<ItemKey::kCpuCacheRatio, C_RING_RATIO_ITEM>(Range("CPU Cache Ratio", kRatioRange)),
    RegisteredItem<ItemKey::kAvxOffset, C_AVX_OFFSET_ITEM>(
        Range("AVX Offset", {.count = 31, .flags = ITEM_FLAG_DIRECT})),
    RegisteredItem<ItemKey::kGlobalCoreSvidVoltage, C_GROUP3_CPU_INTERNAL_VOLTAGE, &kGlobalCoreVoltage>(
        Setting("Global Core SVID Voltage", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kCpuSystemAgentVoltage, C_GROUP3_CPU_INTERNAL_VOLTAGE, &kSystemAgentVoltage>(
        Setting("CPU System Agent Voltage", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kCpuL2Voltage, C_GROUP3_CPU_INTERNAL_VOLTAGE, &kL2Voltage>(
        Setting("CPU L2 Voltage", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kCacheSvidVoltage, C_GROUP3_CPU_INTERNAL_VOLTAGE, &kCacheVoltage>(
        Setting("Cache SVID Voltage", ITEM_FLAG_DIRECT)),
    // Voltages outside the processor and the memory PMICs.
    RegisteredItem<ItemKey::kVrmCoreVoltage, C_VRM_VOLTAGE_ITEM, VariableField{1, 333}, &kCoreVrmRail>(
        Range("Actual VRM Core Voltage", kVrmVoltageRange)),
    RegisteredItem<ItemKey::kMemoryControllerRail, C_MISC_VOLTAGE, VariableField{2, 401},
                   MiscRail{kAuxRegulatorA, 3}>(AuxRail("Memory Controller Voltage", 100600, 101, 11)),
    RegisteredItem<ItemKey::kCpuInputVoltage, C_MISC_VOLTAGE, VariableField{2, 381},
                   MiscRail{kAuxRegulatorA, 1}>(AuxRail("CPU Input Voltage", 150000, 61, 30)),
    RegisteredItem<ItemKey::kCpu1p8SmallRail, C_MISC_VOLTAGE, VariableField{2, 391},
                   MiscRail{kAuxRegulatorB, 1}>(AuxRail("CPU 1.8V Small Rail", 150000, 81, 30)),
    RegisteredItem<ItemKey::kPllTerminationVoltage, C_MISC_VOLTAGE, VariableField{2, 393},
                   MiscRail{kAuxRegulatorA, 2}>(AuxRail("PLL Termination Voltage", 80000, 101, 25)),
    RegisteredItem<ItemKey::kPchCoreVoltage, C_MISC_VOLTAGE, VariableField{2, 520},
                   MiscRail{kAuxRegulatorB, 2}>(AuxRail("PCH Core Voltage", 70000, 31, 12)),
    RegisteredItem<ItemKey::kPch1p05PrimaryVoltage, C_MISC_VOLTAGE, VariableField{2, 518},
                   MiscRail{kAuxRegulatorB, 3}>(AuxRail("PCH 1.05V Primary Voltage", 80000, 81, 25)),
    RegisteredItem<ItemKey::kPch1p8PrimaryVoltage, C_GPIO_VOLTAGE_ITEM, VariableField{2, 522}>(
        Range("PCH 1.8V Primary Voltage", {.minimum = 180000,
                                           .step = 10000,
                                           .count = 4,
                                           .scale = Scale::kHundredth,
                                           .flags = ITEM_FLAG_DIRECT})),
    RegisteredItem<ItemKey::kVrmGraphicsVoltage, C_VRM_VOLTAGE_ITEM, VariableField{1, 351},
                   &kGraphicsVrmRail>(Range("CPU Graphics Voltage", kVrmVoltageRange)),
    RegisteredItem<ItemKey::kSpdHubVldo, C_PMIC_ITEM, &kSpdHubVldoField>(
        PmicRange("SPD HUB VLDO (1.8V)", 170000, 10000, 4)),
    RegisteredItem<ItemKey::kSpdHubVddio, C_PMIC_ITEM, &kSpdHubVddioField>(
        PmicRange("SPD HUB VDDIO (1.0V)", 90000, 10000, 4)),
    RegisteredItem<ItemKey::kDramVddVoltage, C_PMIC_ITEM, &kDramVddField>(
        PmicRange("DRAM VDD Voltage", 80000, 500, 128)),
    RegisteredItem<ItemKey::kDramVddqVoltage, C_PMIC_ITEM, &kDramVddqField>(
        PmicRange("DRAM VDDQ Voltage", 80000, 500, 128)),
    RegisteredItem<ItemKey::kDramVppVoltage, C_PMIC_ITEM, &kDramVppField>(
        PmicRange("DRAM VPP Voltage", 150000, 500, 128)),
    RegisteredItem<ItemKey::kDramVddFrequency, C_PMIC_ITEM, &kDramVddFrequencyField>(
        PmicRange("DRAM VDD Switching Frequency", 75000, 25000, 4)),
    RegisteredItem<ItemKey::kDramVddqFrequency, C_PMIC_ITEM, &kDramVddqFrequencyField>(
        PmicRange("DRAM VDDQ Switching Frequency", 75000, 25000, 4)),
    RegisteredItem<ItemKey::kDramVppFrequency, C_PMIC_ITEM, &kDramVppFrequencyField>(
        PmicRange("DRAM VPP Switching Frequency", 75000, 25000, 4)),
    RegisteredItem<ItemKey::kDramCurrentCapability, C_PMIC_ITEM, &kDramCurrentField>(
        PmicRange("DRAM Current Capability", 12500, 12500, 63)),
    RegisteredItem<ItemKey::kDoesPmicExist, C_PMIC_SELECT_ITEM, true>(
        Setting("does pmic exist", ITEM_FLAG_HIDDEN)),
    RegisteredItem<ItemKey::kPmicSelect, C_PMIC_SELECT_ITEM, false>(Setting("pmic select", ITEM_FLAG_HIDDEN)),
};

} // namespace

// The chain is constant-initialized, so it is complete before any dynamic initializer runs and
// does not depend on the order in which other translation units start up; every step therefore has
// to remain a constant expression. The order inside kSteps carries meaning: put a new sub-item
// ahead of any item whose constructor reads it, as the efficient-core count stands ahead of the L2
// voltage.
constinit const RegistrationChain kCpuOverclockingChain = ChainOf(kCpuOverclockingShape, kSteps);
