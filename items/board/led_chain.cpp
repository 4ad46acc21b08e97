// Group 0x13: LED switches, in registration order. The group has no header
// item.
#include "items/framework/registration_chains.h"

constinit const RegistrationChain kLedChain = EmptyChainOf(kLedShape);
