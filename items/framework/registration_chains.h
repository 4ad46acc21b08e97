// The registration chains of the item groups; each group's table lives with
// the items of its group.
#ifndef ITEMS_FRAMEWORK_REGISTRATION_CHAINS_H
#define ITEMS_FRAMEWORK_REGISTRATION_CHAINS_H

#include "items/framework/registration.h"

extern const RegistrationChain kIdentityChain;         // group 0x00
extern const RegistrationChain kCpuOverclockingChain;  // group 0x03
extern const RegistrationChain kFanControlChain;       // group 0x04
extern const RegistrationChain kHardwareMonitorChain;  // group 0x06
extern const RegistrationChain kTuningProfileChain;    // group 0x09
extern const RegistrationChain kPowerManagementChain;  // group 0x0B
extern const RegistrationChain kVoltageRegulatorChain; // group 0x0E
extern const RegistrationChain kBootChain;             // group 0x10
extern const RegistrationChain kWatchdogChain;         // group 0x11
extern const RegistrationChain kLedChain;              // group 0x13

// Chains in the order the module runs them at load (two are empty).
extern const RegistrationChain *const kRegistrationChains[12];

#endif
