// Group 0x10: boot settings, in registration order.
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<0x10, 0>(),
};

} // namespace

constinit const RegistrationChain kBootChain = {kSteps, sizeof kSteps / sizeof kSteps[0]};
