// Group 0x09: tuning profile items, in registration order.
#include "items/framework/registration_chains.h"
#include "items/power/tuning_profile_items.h"

namespace {

// Values 2 and 4 have no name and are not offered.
constexpr const char *kNovaOverclockingModes[] = {"Auto",    "Manual", nullptr,
                                                  "Profile", nullptr,  "Memory EPP"};

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup09Header>(1),
    RegisteredItem<ItemKey::kCustomizedRatioSetting, C_CUSTOM_RATIO_ITEM, VariableField{1, 0x35}>(
        {.name = "Customized ratio setting", .flags = ITEM_FLAG_HIDDEN, .count = 4}),
    RegisteredItem<ItemKey::kNovaOverclocking, C_OC_MODE_ITEM, VariableField{1, 0x00}>(
        Options("Nova Overclocking", kNovaOverclockingModes)),
};

} // namespace

constinit const RegistrationChain kTuningProfileChain = ChainOf(kTuningProfileShape, kSteps);
