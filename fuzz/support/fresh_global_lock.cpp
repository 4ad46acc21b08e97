// The global lock compiled here, with its cache in reach (see fresh_acpi.cpp).
#include "platform/global_lock.cpp"

#include "fuzz/support/fresh_platform.h"

void ForgetGlobalLockCache()
{
    gFacsAddress = 0;
}
