// Group 0x04: fan control items, in registration order.
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<0x04, 0x18>(),
};

} // namespace

constinit const RegistrationChain kFanControlChain = {kSteps, sizeof kSteps / sizeof kSteps[0]};
