// Group 0x00: the module identity items. None reads the hardware and none
// can be set.
#include "items/framework/registration_chains.h"

namespace {

// The third template argument is the constant the object is built with, so kItemFlag answers 0x40
// whatever its defaultValue holds. The header and the last row are value items and answer
// defaultValue instead.
constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup00Header>(0),
    RegisteredItem<ItemKey::kItemFlag, C_CONST_ITEM, 0x40u>({.name = "Item flag", .flags = ITEM_FLAG_HIDDEN}),
    RegisteredItem<ItemKey::kItemCapability, C_CONST_ITEM, 0u>({.name = "Item capability", .flags = ITEM_FLAG_HIDDEN}),
    RegisteredItem<ItemKey::kItemControl, C_CONST_ITEM, 0u>({.name = "Item control", .flags = ITEM_FLAG_HIDDEN}),
    RegisteredItem<ItemKey::kNewCpuInstalled, C_CONST_ITEM, 0u>(Switch("New CPU Installed", ITEM_FLAG_HIDDEN)),
    RegisteredItem<ItemKey::kIdentity0006000C, C_VALUE_ITEM>({.flags = ITEM_FLAG_HIDDEN, .defaultValue = 0}),
};

} // namespace

// ChainOf compares the table with {0x00, 6, 6, 0} at compile time, so a seventh row needs
// kIdentityShape changed too.
constinit const RegistrationChain kIdentityChain = ChainOf(kIdentityShape, kSteps);
