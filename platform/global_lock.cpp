#include "platform/global_lock.h"

#include "include/kernel32.h"

#include "platform/acpi.h"
#include "platform/hardware_access.h"
#include "platform/physical_mapping.h"

namespace {

using namespace global_lock;

constinit uint32_t gFacsAddress = 0;

// The FACS address from the FADT, cached on the first success.
bool KnowFacs()
{
    if (gFacsAddress != 0)
        return true;
    if (GetAcpiTable(acpi::kFadtSignature, FadtBuffer(), acpi::kFadtBufferSize) == 0)
        return false;
    gFacsAddress = LoadWord(FadtBuffer(), acpi::kFadtFacsOffset);
    return gFacsAddress != 0;
}

// Locked compare-and-exchange on the shared word; returns the value found.
uint32_t CompareExchange(volatile uint32_t *word, uint32_t expected, uint32_t desired)
{
    __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}

volatile uint32_t *LockWord(const PhysicalMapping &facs)
{
    return reinterpret_cast<volatile uint32_t *>(facs.Bytes() + kLockWordOffset);
}

void SetPortBits(uint16_t port, uint8_t bits)
{
    WritePortByte(port, ReadPortByte(port) | bits);
}

} // namespace

uint32_t WaitGlobalLockEnable(uint32_t count)
{
    const uint16_t port = GetPm1aEventPort();
    uint32_t clearReads = 0;
    while (!kLockEnable.IsSet(ReadPortDword(port))) {
        Sleep(1);
        if (count != 0 && clearReads == count)
            return 0;
        ++clearReads;
    }
    return 1;
}

uint32_t AcquireGlobalLock(uint32_t attempts)
{
    if (GetPm1aEventPort() == 0 || WaitGlobalLockEnable(kEnableWaitCount) == 0)
        return 0;
    if (!KnowFacs())
        return 0;
    PhysicalMapping facs(gFacsAddress, kFacsMapSize);
    if (!facs)
        return 0;

    volatile uint32_t *word = LockWord(facs);
    uint32_t old = *word;
    for (uint32_t attempt = 0; attempts == 0 || attempt < attempts; ++attempt) {
        // Owned elsewhere: ask for it by setting pending beside owned.
        const uint32_t desired = (old & kOwned) ? kOwned | kPending : kOwned;
        const uint32_t found = CompareExchange(word, old, desired);
        if (found == old && !(found & kOwned))
            return 1;
        old = found;
        Sleep(1);
    }
    return 0;
}

void ReleaseGlobalLock()
{
    if (!KnowFacs())
        return;
    // A lock left owned would stop every later holder, here and in the
    // firmware: a mapping that fails is tried again a few times.
    PhysicalMapping facs(gFacsAddress, kFacsMapSize);
    for (uint32_t retry = 0; !facs && retry < kReleaseMappingRetries; ++retry) {
        Sleep(1);
        facs.Remap(gFacsAddress, kFacsMapSize);
    }
    if (!facs)
        return;

    volatile uint32_t *word = LockWord(facs);
    uint32_t old = *word;
    for (;;) {
        const uint32_t found = CompareExchange(word, old, old & ~(kOwned | kPending));
        if (found == old)
            break;
        old = found;
    }

    const uint16_t port = GetPm1aEventPort();
    if ((old & kPending) && port != 0) {
        // The waiter is told in this order: enable, status, BIOS release.
        SetPortBits(uint16_t(port + kPm1EnablePort), kLockEnableBit);
        SetPortBits(uint16_t(port + kPm1StatusPort), kLockStatusBit);
        SetPortBits(uint16_t(port + kSmiEnablePort), kBiosReleaseBit);
    }
}
