// Group 0x10: boot settings, in registration order.
#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup10Header>(0),
};
static_assert(ChainHasShape(kSteps, kBootShape));

} // namespace

constinit const RegistrationChain kBootChain = ChainOf(kSteps);
