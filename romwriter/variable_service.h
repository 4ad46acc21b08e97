// The firmware's variable service (SMI 0xEF): one UEFI variable written
// through the buffers the "ANVM" descriptor announces, or buffers the
// library allocates. Opened and closed around each use.
#ifndef ROMWRITER_VARIABLE_SERVICE_H
#define ROMWRITER_VARIABLE_SERVICE_H

#include <stdint.h>

namespace efi {
inline constexpr uint64_t kSuccess = 0;
inline constexpr uint64_t kInvalidParameter = 0x8000000000000002ull;
inline constexpr uint64_t kUnsupported = 0x8000000000000003ull;
inline constexpr uint64_t kBufferTooSmall = 0x8000000000000005ull;
inline constexpr uint64_t kDeviceError = 0x8000000000000007ull;
inline constexpr uint64_t kNotFound = 0x800000000000000Eull;
inline constexpr uint64_t kAborted = 0x8000000000000015ull;
inline constexpr uint64_t kNotHandled = 0xFFFFFFFFFFFFFFFFull;
} // namespace efi

bool OpenVariableService();
// Releases what opening took, also after a failed opening.
void CloseVariableService();

// name: NUL-terminated UTF-16; guid: 16 bytes in the UEFI layout.
uint64_t SetVariable(const char16_t *name, const uint8_t *guid, uint32_t attributes, uint32_t size,
                     const void *data);

// Sets "FTMActiveFlag" to 1; the status is not looked at.
void SetFtmActiveFlag();

#endif
