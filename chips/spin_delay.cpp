#include "chips/spin_delay.h"

#include "include/kernel32.h"

void SpinDelayMs(uint32_t milliseconds)
{
    const uint32_t start = GetTickCount();
    while (uint32_t(GetTickCount() - start) <= milliseconds) {
    }
}
