// Group 0x11: watchdog timer items, in registration order.
#include "items/board/watchdog_item.h"
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup11Header>(0),
    RegisteredItem<ItemKey::kWatchdogTimer, C_WATCHDOG_ITEM>(Setting("Watch Dog Timer", ITEM_FLAG_DIRECT)),
};

} // namespace

constinit const RegistrationChain kWatchdogChain = ChainOf(kWatchdogShape, kSteps);
