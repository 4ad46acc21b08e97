// Group 0x09: tuning profile items, in registration order.
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<0x09, 1>(),
};

} // namespace

constinit const RegistrationChain kTuningProfileChain = {kSteps, sizeof kSteps / sizeof kSteps[0]};
