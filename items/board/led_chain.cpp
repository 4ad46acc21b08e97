// Group 0x13: LED switches, in registration order. The group has no header
// item.
#include "items/board/led_switch_item.h"
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    RegisteredItem<ItemKey::kLedS0Switch, C_LED_SWITCH_ITEM, VariableField{1, 3}>(
        Switch("RGB LED S0 Switch", 0, 1)),
    RegisteredItem<ItemKey::kLedS5Switch, C_LED_SWITCH_ITEM, VariableField{1, 4}>(
        Switch("RGB LED S5 Switch", 0, 1)),
};

} // namespace

constinit const RegistrationChain kLedChain = ChainOf(kLedShape, kSteps);
