// Group 0x06: hardware monitor readings, in registration order.
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<0x06, 3>(),
};

} // namespace

constinit const RegistrationChain kHardwareMonitorChain = {kSteps, sizeof kSteps / sizeof kSteps[0]};
