// Group 0x10: boot settings, in registration order.
#include "items/board/boot_items.h"
#include "items/framework/nvram_item.h"
#include "items/framework/registration_chains.h"

namespace {

// An option's position counts from 0, so reordering the texts changes which number each one stands
// for.
constexpr const char *kFastBootOptions[] = {"Disabled", "Auto"};
constexpr const char *kBootModeOptions[] = {"Normal Boot", "Fast Boot"};

// Each VariableField gives a width and a byte offset: Fast Boot is the single byte at offset 2,
// the G3 boot mode the one at 0xCFE.
constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup10Header>(0),
    RegisteredItem<ItemKey::kEnterSetup, C_BOOT_TO_SETUP_ITEM>(Switch("Enter Bios Setting")),
    RegisteredItem<ItemKey::kFastBoot, C_SETUP_ITEM, VariableField{1, 2}>(
        Options("Fast Boot", kFastBootOptions)),
    RegisteredItem<ItemKey::kBootModeAfterG3, C_SETUP_ITEM, VariableField{1, 0xCFE}>(
        Options("Boot mode afer G3", kBootModeOptions)),
};

} // namespace

constinit const RegistrationChain kBootChain = ChainOf(kBootShape, kSteps);
