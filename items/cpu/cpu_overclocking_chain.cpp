// Group 0x03: CPU overclocking items, in registration order.
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<0x03, 0>(),
};

} // namespace

constinit const RegistrationChain kCpuOverclockingChain = {kSteps, sizeof kSteps / sizeof kSteps[0]};
