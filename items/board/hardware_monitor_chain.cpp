// Group 0x06: hardware monitor readings, in registration order.
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup06Header>(3),
};

} // namespace

constinit const RegistrationChain kHardwareMonitorChain = ChainOf(kHardwareMonitorShape, kSteps);
