// Group 0x03: CPU overclocking items, in registration order.
#include "items/cpu/bclk_item.h"
#include "items/cpu/msr.h"
#include "items/cpu/oc_conversions.h"
#include "items/cpu/ratio_items.h"
#include "items/framework/nvram_item.h"
#include "items/framework/registration_chains.h"

namespace {

constexpr CoreSelectRow kPerformanceCores{&ItemSlot<ItemKey::kSub0300FF20>, &PerformanceCoreCount};
constexpr CoreSelectRow kEfficientCores{&ItemSlot<ItemKey::kSub0300FF21>, nullptr};

constexpr TurboRatioRow kDefaultPerformanceRatios{
    .selector = &ItemSlot<ItemKey::kPerformanceCoreSelect>,
    .ratioLimitMsr = 0,
    .defaultRatios = {&ItemSlot<ItemKey::kSub0300FF13>, &ItemSlot<ItemKey::kSub0300FF14>,
                      &ItemSlot<ItemKey::kSub0300FF15>, &ItemSlot<ItemKey::kSub0300FF16>,
                      &ItemSlot<ItemKey::kSub0300FF17>, &ItemSlot<ItemKey::kSub0300FF19>,
                      &ItemSlot<ItemKey::kSub0300FF1A>, &ItemSlot<ItemKey::kSub0300FF1B>},
    .lowestRatio = nullptr,
    .staging = nullptr,
    .storedRatios = {},
    .ratioMode = nullptr,
    .raisesMaxOcRatio = false,
};

constexpr TurboRatioRow kPerformanceRatios{
    .selector = &ItemSlot<ItemKey::kPerformanceCoreSelect>,
    .ratioLimitMsr = msr::kPerformanceTurboRatioLimit,
    .defaultRatios = {},
    .lowestRatio = nullptr,
    .staging = &PerformanceRatio,
    .storedRatios = {&ItemSlot<ItemKey::kSub03FF0002>, &ItemSlot<ItemKey::kSub03FF0003>,
                     &ItemSlot<ItemKey::kSub03FF0004>, &ItemSlot<ItemKey::kSub03FF0005>,
                     &ItemSlot<ItemKey::kSub03FF0006>, &ItemSlot<ItemKey::kSub03FF0007>,
                     &ItemSlot<ItemKey::kSub03FF0008>, &ItemSlot<ItemKey::kSub03FF0009>},
    .ratioMode = &ItemSlot<ItemKey::kSub03FF0001>,
    .raisesMaxOcRatio = true,
};

constexpr TurboRatioRow kEfficientRatios{
    .selector = &ItemSlot<ItemKey::kEfficientCoreSelect>,
    .ratioLimitMsr = msr::kEfficientTurboRatioLimit,
    .defaultRatios = {},
    .lowestRatio = &ItemSlot<ItemKey::kSub0300FF23>,
    .staging = &EfficientRatio,
    .storedRatios = {&ItemSlot<ItemKey::kSub03FF0012>, &ItemSlot<ItemKey::kSub03FF0013>,
                     &ItemSlot<ItemKey::kSub03FF0014>, &ItemSlot<ItemKey::kSub03FF0015>,
                     &ItemSlot<ItemKey::kSub03FF0016>, &ItemSlot<ItemKey::kSub03FF0017>,
                     &ItemSlot<ItemKey::kSub03FF0018>, &ItemSlot<ItemKey::kSub03FF0019>},
    .ratioMode = &ItemSlot<ItemKey::kSub03FF0011>,
    .raisesMaxOcRatio = false,
};

// Ratio items: the value is an index from ratio 8.
constexpr RangeSpec kRatioRange{.minimum = 8, .step = 1, .count = 76};

// The firmware-variable sub-items come right after the header: the ratio,
// voltage and memory power-IC items read and store through them.
constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup03Header>(0),
    InternalItem<ItemKey::kSub0300FF13, C_OCMR_AP_ITEM, VariableField{1, 2}>(),
    InternalItem<ItemKey::kSub0300FF14, C_OCMR_AP_ITEM, VariableField{1, 3}>(),
    InternalItem<ItemKey::kSub0300FF15, C_OCMR_AP_ITEM, VariableField{1, 4}>(),
    InternalItem<ItemKey::kSub0300FF16, C_OCMR_AP_ITEM, VariableField{1, 5}>(),
    InternalItem<ItemKey::kSub0300FF17, C_OCMR_AP_ITEM, VariableField{1, 6}>(),
    InternalItem<ItemKey::kSub0300FF19, C_OCMR_AP_ITEM, VariableField{1, 7}>(),
    InternalItem<ItemKey::kSub0300FF1A, C_OCMR_AP_ITEM, VariableField{1, 8}>(),
    InternalItem<ItemKey::kSub0300FF1B, C_OCMR_AP_ITEM, VariableField{1, 9}>(),
    InternalItem<ItemKey::kSub0300FF20, C_OCMR_AP_ITEM, VariableField{1, 0}>(),
    InternalItem<ItemKey::kSub0300FF21, C_OCMR_AP_ITEM, VariableField{1, 1}>(),
    InternalItem<ItemKey::kSub0300FF22, C_OCMR_AP_ITEM, VariableField{1, 10}>(),
    InternalItem<ItemKey::kSub0300FF23, C_OCMR_AP_ITEM, VariableField{1, 11}>(),
    InternalItem<ItemKey::kSub03FF0001, C_OCMR_ITEM, VariableField{1, 53}>(),
    InternalItem<ItemKey::kSub03FF0002, C_OCMR_ITEM, VariableField{1, 54}>(),
    InternalItem<ItemKey::kSub03FF0003, C_OCMR_ITEM, VariableField{1, 55}>(),
    InternalItem<ItemKey::kSub03FF0004, C_OCMR_ITEM, VariableField{1, 56}>(),
    InternalItem<ItemKey::kSub03FF0005, C_OCMR_ITEM, VariableField{1, 57}>(),
    InternalItem<ItemKey::kSub03FF0006, C_OCMR_ITEM, VariableField{1, 58}>(),
    InternalItem<ItemKey::kSub03FF0007, C_OCMR_ITEM, VariableField{1, 59}>(),
    InternalItem<ItemKey::kSub03FF0008, C_OCMR_ITEM, VariableField{1, 60}>(),
    InternalItem<ItemKey::kSub03FF0009, C_OCMR_ITEM, VariableField{1, 61}>(),
    InternalItem<ItemKey::kSub03FF0011, C_OCMR_ITEM, VariableField{1, 71}>(),
    InternalItem<ItemKey::kSub03FF0012, C_OCMR_ITEM, VariableField{1, 72}>(),
    InternalItem<ItemKey::kSub03FF0013, C_OCMR_ITEM, VariableField{1, 73}>(),
    InternalItem<ItemKey::kSub03FF0014, C_OCMR_ITEM, VariableField{1, 74}>(),
    InternalItem<ItemKey::kSub03FF0015, C_OCMR_ITEM, VariableField{1, 75}>(),
    InternalItem<ItemKey::kSub03FF0016, C_OCMR_ITEM, VariableField{1, 76}>(),
    InternalItem<ItemKey::kSub03FF0017, C_OCMR_ITEM, VariableField{1, 77}>(),
    InternalItem<ItemKey::kSub03FF0018, C_OCMR_ITEM, VariableField{1, 78}>(),
    InternalItem<ItemKey::kSub03FF0019, C_OCMR_ITEM, VariableField{1, 79}>(),
    InternalItem<ItemKey::kSub03FF0050, C_OCMR_ITEM, VariableField{1, 51}>(),
    InternalItem<ItemKey::kSub03FF0090, C_OCMR_ITEM, VariableField{1, 333}>(),
    InternalItem<ItemKey::kSub03FF0020, C_OCMR_ITEM, VariableField{1, 413}>(),
    RegisteredItem<ItemKey::kBclkFrequency, C_OCMR_ITEM_BCLK, VariableField{4, 1}>(
        Range("BCLK Frequency", {.minimum = int32_t(kBaseClockMinimumKhz),
                                 .step = kBaseClockStepKhz,
                                 .count = kBaseClockCount,
                                 .scale = Scale::kTenth,
                                 .defaultValue = 6000,
                                 .flags = ITEM_FLAG_DIRECT})),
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
};
static_assert(ChainHasShape(kSteps, kCpuOverclockingShape));

} // namespace

constinit const RegistrationChain kCpuOverclockingChain = ChainOf(kSteps);
