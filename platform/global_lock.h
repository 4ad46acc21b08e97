// The ACPI global lock in the FACS, taken the way a firmware-side party
// takes it: locked compare-and-exchange on the lock word, polling while
// another party owns it, and the lock-released signal when a waiter left
// the pending bit.
#ifndef PLATFORM_GLOBAL_LOCK_H
#define PLATFORM_GLOBAL_LOCK_H

#include <stdint.h>

#include "platform/register_field.h"

namespace global_lock {
// 32-bit read at the PM1a event port: status low half, enable high half.
inline constexpr BitField kLockEnable{21, 1}; // PM1 enable bit 5
inline constexpr uint32_t kPm1EnablePort = 2;  // offsets from the PM1a event port
inline constexpr uint32_t kPm1StatusPort = 0;
inline constexpr uint32_t kSmiEnablePort = 0x30;
inline constexpr uint8_t kLockEnableBit = 0x20;
inline constexpr uint8_t kLockStatusBit = 0x20;
inline constexpr uint8_t kBiosReleaseBit = 0x80;

// The lock word at offset 16 of the FACS.
inline constexpr uint32_t kFacsMapSize = 24;
inline constexpr uint32_t kLockWordOffset = 16;
inline constexpr uint32_t kPending = 1;
inline constexpr uint32_t kOwned = 2;

inline constexpr uint32_t kEnableWaitCount = 10000; // about 10 s
inline constexpr uint32_t kAttempts = 3000;
inline constexpr uint32_t kReleaseMappingRetries = 10; // 1 ms apart
} // namespace global_lock

// 1 once the global-lock enable bit is seen set; 0 when it stayed clear for
// count re-reads (0: wait without limit).
uint32_t WaitGlobalLockEnable(uint32_t count);

// 1 with the lock owned by this module, 0 without it (attempts 0: no limit).
uint32_t AcquireGlobalLock(uint32_t attempts);

// Gives the lock up; a FACS mapping that fails is retried (10 times, 1 ms
// apart) before the lock is left as it is.
void ReleaseGlobalLock();

// The lock held for one scope: released on every path out of it.
class GlobalLockHolder {
public:
    explicit GlobalLockHolder(uint32_t attempts = global_lock::kAttempts) : owned_(AcquireGlobalLock(attempts) == 1)
    {
    }
    ~GlobalLockHolder()
    {
        if (owned_)
            ReleaseGlobalLock();
    }
    GlobalLockHolder(const GlobalLockHolder &) = delete;
    GlobalLockHolder &operator=(const GlobalLockHolder &) = delete;

    bool Owned() const { return owned_; }

private:
    bool owned_;
};

#endif
