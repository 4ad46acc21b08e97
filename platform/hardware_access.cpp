/*
 * Forwards port writes and mapping calls to the hardware-access library; only a value's low byte
 * goes out.
 */
#include "platform/hardware_access.h"

void WritePortByte(uint16_t port, uint32_t value)
{
    SetPortVal(port, value & 0xFF, 1);
}

void *MapPhysical(uintptr_t address, uint32_t length, uintptr_t *handle)
{
    return MapPhysToLin(address, length, handle);
}

void UnmapPhysical(uintptr_t handle, void *linear)
{
    UnmapPhysicalMemory(handle, linear);
}
