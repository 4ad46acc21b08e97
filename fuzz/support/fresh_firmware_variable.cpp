// The variable mailbox compiled here, with its caches in reach (see
// fresh_acpi.cpp).
#include "platform/firmware_variable.cpp"

#include "fuzz/support/fresh_platform.h"

void ForgetMailboxCache()
{
    gRambAddress = 0;
    gSmiCommandPort = 0;
    gRequest = {};
}
