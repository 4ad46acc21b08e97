// Group 0x04: fan control items, in registration order.
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup04Header>(0x18),
};

} // namespace

constinit const RegistrationChain kFanControlChain = ChainOf(kFanControlShape, kSteps);
