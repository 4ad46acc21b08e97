// Group 0x0E: voltage regulator settings, in registration order.
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<0x0E, 3>(),
};

} // namespace

constinit const RegistrationChain kVoltageRegulatorChain = {kSteps, sizeof kSteps / sizeof kSteps[0]};
