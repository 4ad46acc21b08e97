// Status words of the register-access layers: 0 for done, the top bit set
// for failures.
#ifndef PLATFORM_HARDWARE_STATUS_H
#define PLATFORM_HARDWARE_STATUS_H

#include <stdint.h>

inline constexpr uint32_t kStatusSuccess = 0;
inline constexpr uint32_t kStatusNotServed = 1;
// The physical page could not be mapped, or an argument was refused (a PCI
// field out of range, a value wider than its bit field): nothing was read
// or written.
inline constexpr uint32_t kStatusInvalidParameter = 0x80000002;
inline constexpr uint32_t kStatusDeviceError = 0x80000007;
inline constexpr uint32_t kStatusTimeout = 0x80000012;

#endif
