// Group 0x10: boot settings, in registration order.
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup10Header>(0),
};

} // namespace

constinit const RegistrationChain kBootChain = ChainOf(kBootShape, kSteps);
