// Group 0x11: watchdog timer items, in registration order.
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<0x11, 0>(),
};

} // namespace

constinit const RegistrationChain kWatchdogChain = {kSteps, sizeof kSteps / sizeof kSteps[0]};
