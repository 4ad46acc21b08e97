// The firmware's secure-flash service: its buffers (announced by the "ASFH"
// descriptor or allocated by the library), the policy query, the capsule
// load in 64 KiB chunks and the verification request. Set up once per
// process and kept until the process ends.
#ifndef ROMWRITER_SECURE_FLASH_H
#define ROMWRITER_SECURE_FLASH_H

#include <stdint.h>

// Sets the service up unless it is ready already; false when it is not.
bool SetUpSecureFlash();
bool SecureFlashReady();

inline constexpr uint32_t kSecureFlashDescriptorSize = 32;

// The "ASFH" descriptor as the setup read it, which also announces the
// flash service's buffers; null when it was not found (the library then
// allocates its own).
const uint8_t *SecureFlashDescriptor();

// Asked once per process on first need, then the kept answer.
bool SecureFlashPolicyInForce();

bool LoadCapsule(const uint8_t *capsule, uint32_t size);
// Type 4 when flags has FLAG_LIBRARY_FLASH, else 2.
bool VerifyCapsule(uint32_t flags, uint32_t size);

#endif
