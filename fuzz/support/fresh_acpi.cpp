// The ACPI lookup compiled here, with its caches in reach; linked before
// the platform library, so this copy is the one the targets run.
#include "platform/acpi.cpp"

#include "fuzz/support/fresh_platform.h"

void ForgetAcpiCaches()
{
    gRsdtAddress = 0;
    gPm1aEventPort = 0;
    gFirmwareTableService = nullptr;
    FillBytes(gFadtBuffer, 0, sizeof gFadtBuffer);
}
