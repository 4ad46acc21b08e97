// Group 0x0B: power management and package power items, in registration order.
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<0x0B, 3>(),
};

} // namespace

constinit const RegistrationChain kPowerManagementChain = {kSteps, sizeof kSteps / sizeof kSteps[0]};
