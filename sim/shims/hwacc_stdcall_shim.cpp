// The simulated board's Hwacc.dll as a board maker might build it with
// __stdcall operations (the callee removes the arguments): each operation
// of hwacc_shim.cpp under an export of the same name (hwacc_stdcall.def),
// so that the i386 modules are tested against both conventions.
#include "include/hwacc.h"

#define STDCALL __attribute__((stdcall))

extern "C" {

STDCALL uint32_t StdcallGetPortVal(uint32_t port, uint32_t *value, uint32_t size)
{
    return GetPortVal(port, value, size);
}

STDCALL uint32_t StdcallSetPortVal(uint32_t port, uint32_t value, uint32_t size)
{
    return SetPortVal(port, value, size);
}

STDCALL void *StdcallMapPhysToLin(uintptr_t physical, uint32_t length, uintptr_t *handle)
{
    return MapPhysToLin(physical, length, handle);
}

STDCALL uint32_t StdcallUnmapPhysicalMemory(uintptr_t handle, void *linear)
{
    return UnmapPhysicalMemory(handle, linear);
}

STDCALL uint32_t StdcallHwacc_ReadMSR(uint32_t index, uint32_t *value)
{
    return Hwacc_ReadMSR(index, value);
}

STDCALL uint32_t StdcallHwacc_WriteMSR(uint32_t index, uint32_t *value)
{
    return Hwacc_WriteMSR(index, value);
}

STDCALL uint32_t StdcallHwacc_Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t *regs)
{
    return Hwacc_Cpuid(leaf, subleaf, regs);
}

STDCALL uint32_t StdcallSetPortValReg(uint16_t port, uint8_t value, uint8_t size, HwaccRegisterImage regs)
{
    return SetPortValReg(port, value, size, regs);
}

STDCALL void StdcallSEG32_CALLBACK(uintptr_t callback, HwaccProgressRecord record)
{
    SEG32_CALLBACK(callback, record);
}

STDCALL uintptr_t StdcallAllocatePhysMemory(uint32_t size, uintptr_t *release)
{
    return AllocatePhysMemory(size, release);
}

STDCALL void StdcallFreePhysMemory(uintptr_t release)
{
    FreePhysMemory(release);
}

} // extern "C"
