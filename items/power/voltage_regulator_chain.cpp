// Group 0x0E: voltage regulator settings, in registration order.
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup0EHeader>(3),
};

} // namespace

constinit const RegistrationChain kVoltageRegulatorChain = ChainOf(kVoltageRegulatorShape, kSteps);
