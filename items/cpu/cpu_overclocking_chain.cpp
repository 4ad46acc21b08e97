// Group 0x03: CPU overclocking items, in registration order.
#include "items/cpu/bclk_item.h"
#include "items/cpu/oc_conversions.h"
#include "items/framework/nvram_item.h"
#include "items/framework/registration_chains.h"

namespace {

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
};
static_assert(ChainHasShape(kSteps, kCpuOverclockingShape));

} // namespace

constinit const RegistrationChain kCpuOverclockingChain = ChainOf(kSteps);
