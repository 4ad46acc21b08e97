// libHwacc.so of the simulated board: every operation goes to the board model.
#pragma GCC visibility push(default)
#include "hwacc.h"
#pragma GCC visibility pop

#include <cstring>

#include "sim/core/board.h"

namespace {

sim::Board &TheBoard()
{
    return sim::Board::Instance();
}

} // namespace

extern "C" {

uint32_t GetPortVal(uint32_t port, uint32_t *value, uint32_t size)
{
    uint32_t read = TheBoard().ReadPort(port, size);
    if (value) {
        // Only the bytes read are stored; the rest of the caller's variable
        // keeps whatever it held, as a byte-wide store would leave it.
        std::memcpy(value, &read, size >= 4 ? 4 : size);
    }
    return 1;
}

uint32_t SetPortVal(uint32_t port, uint32_t value, uint32_t size)
{
    TheBoard().WritePort(port, value, size);
    return 1;
}

void *MapPhysToLin(uintptr_t physical, uint32_t length, uintptr_t *handle)
{
    return TheBoard().MapPhysical(physical, length, handle);
}

uint32_t UnmapPhysicalMemory(uintptr_t handle, void *linear)
{
    TheBoard().UnmapPhysical(handle, linear);
    return 1;
}

uint32_t Hwacc_ReadMSR(uint32_t index, uint32_t *value)
{
    uint64_t read = TheBoard().ReadMsr(index);
    if (value) {
        value[0] = static_cast<uint32_t>(read);
        value[1] = static_cast<uint32_t>(read >> 32);
    }
    return 1;
}

uint32_t Hwacc_WriteMSR(uint32_t index, uint32_t *value)
{
    if (!value) {
        return 0;
    }
    TheBoard().WriteMsr(index, uint64_t{value[0]} | uint64_t{value[1]} << 32);
    return 1;
}

uint32_t Hwacc_Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t *regs)
{
    sim::CpuidRegs answer = TheBoard().QueryCpuid(leaf, subleaf);
    if (regs) {
        std::memcpy(regs, answer.data(), sizeof answer);
    }
    return 1;
}

uint32_t SetPortValReg(uint16_t port, uint8_t value, uint8_t size, HwaccRegisterImage regs)
{
    TheBoard().WritePortWithRegisters(port, value, size, regs);
    return 1;
}

void SEG32_CALLBACK(uintptr_t callback, HwaccProgressRecord record)
{
    TheBoard().DeliverProgress(callback, record);
}

uintptr_t AllocatePhysMemory(uint32_t size, uintptr_t *release)
{
    return static_cast<uintptr_t>(TheBoard().AllocatePhysical(size, release));
}

void FreePhysMemory(uintptr_t release)
{
    TheBoard().FreePhysical(release);
}

} // extern "C"
