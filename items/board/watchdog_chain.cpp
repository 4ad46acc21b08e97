// Group 0x11: watchdog timer items, in registration order.
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup11Header>(0),
};

} // namespace

constinit const RegistrationChain kWatchdogChain = ChainOf(kWatchdogShape, kSteps);
