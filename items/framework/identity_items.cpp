// Group 0x00: the module identity items. None reads the hardware and none
// can be set.
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<0x00, 0>(),
    RegisteredItem<0x00060001, C_CONST_ITEM, 0x40u>({.name = "Item flag", .flags = ITEM_FLAG_HIDDEN}),
    RegisteredItem<0x00060008, C_CONST_ITEM, 0u>({.name = "Item capability", .flags = ITEM_FLAG_HIDDEN}),
    RegisteredItem<0x00060009, C_CONST_ITEM, 0u>({.name = "Item control", .flags = ITEM_FLAG_HIDDEN}),
    RegisteredItem<0x00070005, C_CONST_ITEM, 0u>(
        {.name = "New CPU Installed", .flags = ITEM_FLAG_HIDDEN, .step = 1, .count = 2}),
    RegisteredItem<0x0006000C, C_VALUE_ITEM>({.flags = ITEM_FLAG_HIDDEN, .defaultValue = 0}),
};

} // namespace

constinit const RegistrationChain kIdentityChain = {kSteps, sizeof kSteps / sizeof kSteps[0]};
