// Stand-in libHwacc.so: port 0x300 reads the fake board's temperature,
// every other operation answers nothing.
#include "fake_board.h"
#include "hwacc.h"

extern "C" {

// The size is ignored: all 32 bits of *value are written even for a one-byte read. Unknown ports
// give all ones yet still return 1.
uint32_t GetPortVal(uint32_t port, uint32_t *value, uint32_t size)
{
    (void)size;
    *value = port == FAKE_BOARD_TEMPERATURE_PORT ? FakeBoard_Temperature() : 0xFFFFFFFFu;
    return 1;
}

uint32_t SetPortVal(uint32_t, uint32_t, uint32_t)
{
    return 1;
}
// Null is the contract's sign of failure, so callers see every mapping fail; the handle is left
// unwritten.
void *MapPhysToLin(uintptr_t, uint32_t, uintptr_t *)
{
    return nullptr;
}
uint32_t UnmapPhysicalMemory(uintptr_t, void *)
{
    return 1;
}
// Both words are cleared because callers don't examine the status and would otherwise use
// leftovers.
uint32_t Hwacc_ReadMSR(uint32_t, uint32_t *value)
{
    value[0] = value[1] = 0;
    return 1;
}
uint32_t Hwacc_WriteMSR(uint32_t, uint32_t *)
{
    return 1;
}
uint32_t Hwacc_Cpuid(uint32_t, uint32_t, uint32_t *regs)
{
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    return 1;
}
uint32_t SetPortValReg(uint16_t, uint8_t, uint8_t, HwaccRegisterImage)
{
    return 1;
}
void SEG32_CALLBACK(uintptr_t, HwaccProgressRecord)
{
}
uintptr_t AllocatePhysMemory(uint32_t, uintptr_t *)
{
    return 0;
}
void FreePhysMemory(uintptr_t)
{
}

} // extern "C"
