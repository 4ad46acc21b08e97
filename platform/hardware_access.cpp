#include "platform/hardware_access.h"

uint8_t ReadPortByte(uint16_t port)
{
    uint32_t value = 0;
    GetPortVal(port, &value, 1);
    // The provider may leave garbage above the byte it read.
    return static_cast<uint8_t>(value & 0xFF);
}

uint32_t ReadPortDword(uint16_t port)
{
    uint32_t value = 0;
    GetPortVal(port, &value, 4);
    return value;
}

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
