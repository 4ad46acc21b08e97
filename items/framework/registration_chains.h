// The registration chains of the item groups; each group's table lives with
// the items of its group, and each is checked against its shape here.
#ifndef ITEMS_FRAMEWORK_REGISTRATION_CHAINS_H
#define ITEMS_FRAMEWORK_REGISTRATION_CHAINS_H

#include "items/framework/registration.h"

// The chain table: rows, register-path rows and silent rows of each group,
// for the items built so far.
inline constexpr ChainShape kIdentityShape{0x00, 6, 6, 0};
// Chains 4 and 12 are empty: no group, no rows.
inline constexpr ChainShape kEmptyShape{0x00, 0, 0, 0};
inline constexpr ChainShape kCpuOverclockingShape{0x03, 67, 34, 33};
inline constexpr ChainShape kFanControlShape{0x04, 35, 19, 16};
inline constexpr ChainShape kHardwareMonitorShape{0x06, 17, 17, 0};
inline constexpr ChainShape kTuningProfileShape{0x09, 3, 3, 0};
inline constexpr ChainShape kPowerManagementShape{0x0B, 34, 24, 10};
inline constexpr ChainShape kVoltageRegulatorShape{0x0E, 11, 11, 0};
inline constexpr ChainShape kBootShape{0x10, 4, 4, 0};
inline constexpr ChainShape kWatchdogShape{0x11, 2, 2, 0};
inline constexpr ChainShape kLedShape{0x13, 2, 2, 0};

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
