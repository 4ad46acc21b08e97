// The platform layer's module-wide caches (ACPI addresses, the FADT copy,
// the FACS address, the mailbox address and SMI port) as a newly loaded
// module has them, so that every fuzz input is looked up from scratch.
#ifndef FUZZ_SUPPORT_FRESH_PLATFORM_H
#define FUZZ_SUPPORT_FRESH_PLATFORM_H

void ForgetAcpiCaches();
void ForgetGlobalLockCache();
void ForgetMailboxCache();

inline void ForgetPlatformCaches()
{
    ForgetAcpiCaches();
    ForgetGlobalLockCache();
    ForgetMailboxCache();
}

#endif
