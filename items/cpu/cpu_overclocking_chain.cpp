// Group 0x03: CPU overclocking items, in registration order.
#include "items/framework/nvram_item.h"
#include "items/framework/registration_chains.h"

namespace {

// The firmware-variable sub-items come right after the header: the ratio,
// voltage and memory power-IC items read and store through them.
constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup03Header>(0),
    InternalItem<ItemKey::kDefaultPerformanceCoreRatio0, C_OCMR_AP_ITEM, VariableField{1, 2}>(),
    InternalItem<ItemKey::kDefaultPerformanceCoreRatio1, C_OCMR_AP_ITEM, VariableField{1, 3}>(),
    InternalItem<ItemKey::kDefaultPerformanceCoreRatio2, C_OCMR_AP_ITEM, VariableField{1, 4}>(),
    InternalItem<ItemKey::kDefaultPerformanceCoreRatio3, C_OCMR_AP_ITEM, VariableField{1, 5}>(),
    InternalItem<ItemKey::kDefaultPerformanceCoreRatio4, C_OCMR_AP_ITEM, VariableField{1, 6}>(),
    InternalItem<ItemKey::kDefaultPerformanceCoreRatio5, C_OCMR_AP_ITEM, VariableField{1, 7}>(),
    InternalItem<ItemKey::kDefaultPerformanceCoreRatio6, C_OCMR_AP_ITEM, VariableField{1, 8}>(),
    InternalItem<ItemKey::kDefaultPerformanceCoreRatio7, C_OCMR_AP_ITEM, VariableField{1, 9}>(),
    InternalItem<ItemKey::kPerformanceCoreCount, C_OCMR_AP_ITEM, VariableField{1, 0}>(),
    InternalItem<ItemKey::kEfficientCoreCount, C_OCMR_AP_ITEM, VariableField{1, 1}>(),
    InternalItem<ItemKey::kApSettingsByte10, C_OCMR_AP_ITEM, VariableField{1, 10}>(),
    InternalItem<ItemKey::kLowestEfficientCoreRatio, C_OCMR_AP_ITEM, VariableField{1, 11}>(),
    InternalItem<ItemKey::kPerformanceCoreRatioMode, C_OCMR_ITEM, VariableField{1, 53}>(),
    InternalItem<ItemKey::kStoredPerformanceCoreRatio0, C_OCMR_ITEM, VariableField{1, 54}>(),
    InternalItem<ItemKey::kStoredPerformanceCoreRatio1, C_OCMR_ITEM, VariableField{1, 55}>(),
    InternalItem<ItemKey::kStoredPerformanceCoreRatio2, C_OCMR_ITEM, VariableField{1, 56}>(),
    InternalItem<ItemKey::kStoredPerformanceCoreRatio3, C_OCMR_ITEM, VariableField{1, 57}>(),
    InternalItem<ItemKey::kStoredPerformanceCoreRatio4, C_OCMR_ITEM, VariableField{1, 58}>(),
    InternalItem<ItemKey::kStoredPerformanceCoreRatio5, C_OCMR_ITEM, VariableField{1, 59}>(),
    InternalItem<ItemKey::kStoredPerformanceCoreRatio6, C_OCMR_ITEM, VariableField{1, 60}>(),
    InternalItem<ItemKey::kStoredPerformanceCoreRatio7, C_OCMR_ITEM, VariableField{1, 61}>(),
    InternalItem<ItemKey::kEfficientCoreRatioMode, C_OCMR_ITEM, VariableField{1, 71}>(),
    InternalItem<ItemKey::kStoredEfficientCoreRatio0, C_OCMR_ITEM, VariableField{1, 72}>(),
    InternalItem<ItemKey::kStoredEfficientCoreRatio1, C_OCMR_ITEM, VariableField{1, 73}>(),
    InternalItem<ItemKey::kStoredEfficientCoreRatio2, C_OCMR_ITEM, VariableField{1, 74}>(),
    InternalItem<ItemKey::kStoredEfficientCoreRatio3, C_OCMR_ITEM, VariableField{1, 75}>(),
    InternalItem<ItemKey::kStoredEfficientCoreRatio4, C_OCMR_ITEM, VariableField{1, 76}>(),
    InternalItem<ItemKey::kStoredEfficientCoreRatio5, C_OCMR_ITEM, VariableField{1, 77}>(),
    InternalItem<ItemKey::kStoredEfficientCoreRatio6, C_OCMR_ITEM, VariableField{1, 78}>(),
    InternalItem<ItemKey::kStoredEfficientCoreRatio7, C_OCMR_ITEM, VariableField{1, 79}>(),
    InternalItem<ItemKey::kStoredGraphicsRatio, C_OCMR_ITEM, VariableField{1, 51}>(),
    InternalItem<ItemKey::kSettingsByte333, C_OCMR_ITEM, VariableField{1, 333}>(),
    InternalItem<ItemKey::kDramVoltageStepSelect, C_OCMR_ITEM, VariableField{1, 413}>(),
};

} // namespace

constinit const RegistrationChain kCpuOverclockingChain = ChainOf(kCpuOverclockingShape, kSteps);
