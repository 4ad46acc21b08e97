#include "items/framework/registration_chains.h"

namespace {

constexpr RegistrationChain kEmptyChain = EmptyChainOf(kEmptyShape);

} // namespace

// Internal sub-items precede the items that read them, and group 0x03
// settles module state that group 0x0E reads, so the order is fixed.
constinit const RegistrationChain *const kRegistrationChains[12] = {
    &kIdentityChain,
    &kCpuOverclockingChain,
    &kFanControlChain,
    &kEmptyChain,
    &kHardwareMonitorChain,
    &kTuningProfileChain,
    &kPowerManagementChain,
    &kVoltageRegulatorChain,
    &kBootChain,
    &kWatchdogChain,
    &kLedChain,
    &kEmptyChain,
};

void RunRegistrationChains()
{
    for (const RegistrationChain *chain : kRegistrationChains)
        RunRegistrationChain(*chain);
}
