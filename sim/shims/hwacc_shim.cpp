// libHwacc.so of the simulated board: every operation goes to the board model.
#pragma GCC visibility push(default)
#include "include/hwacc.h"
#pragma GCC visibility pop

#include <cstring>

#include "sim/core/board.h"
#include "sim/shims/guarded_call.h"

namespace {

// Exports the hardware access operations as C functions and carries each one out on the simulated
// board. An operation wraps its work in a lambda and hands it to sim::GuardedCall with its own
// name and a result of 0 or null. Inside the lambda, the board's bool or failed flag becomes the 1
// or 0 that a C caller tests. No state is kept here: every call reaches the board through
// Board::Instance().
sim::Board &TheBoard()
{
    return sim::Board::Instance();
}

} // namespace

extern "C" {

uint32_t GetPortVal(uint32_t port, uint32_t *value, uint32_t size)
{
    return sim::GuardedCall("GetPortVal", uint32_t{0}, [&] {
        bool failed = false;
        uint32_t read = TheBoard().ReadPort(port, size, &failed);
        // The port has been read by now, so a null value still performs the access and only drops
        // the result.
        if (value) {
            // Only the bytes read are stored; the rest of the caller's variable
            // keeps whatever it held, as a byte-wide store would leave it. A
            // read that failed in a replayed trace stores what its caller saw
            // there (the real machine's library gives all ones).
            std::memcpy(value, &read, size >= 4 ? 4 : size);
        }
        return failed ? uint32_t{0} : uint32_t{1};
    });
}

uint32_t SetPortVal(uint32_t port, uint32_t value, uint32_t size)
{
    return sim::GuardedCall("SetPortVal", uint32_t{0}, [&] {
        return TheBoard().WritePort(port, value, size) ? uint32_t{1} : uint32_t{0};
    });
}

void *MapPhysToLin(uintptr_t physical, uint32_t length, uintptr_t *handle)
{
    return sim::GuardedCall("MapPhysToLin", static_cast<void *>(nullptr),
                            [&] { return TheBoard().MapPhysical(physical, length, handle); });
}

uint32_t UnmapPhysicalMemory(uintptr_t handle, void *linear)
{
    return sim::GuardedCall("UnmapPhysicalMemory", uint32_t{0}, [&] {
        return TheBoard().UnmapPhysical(handle, linear) ? uint32_t{1} : uint32_t{0};
    });
}

uint32_t Hwacc_ReadMSR(uint32_t index, uint32_t *value)
{
    return sim::GuardedCall("Hwacc_ReadMSR", uint32_t{0}, [&] {
        bool failed = false;
        uint64_t read = TheBoard().ReadMsr(index, &failed);
        // A failed read leaves the caller's two words untouched, unlike GetPortVal, which stores
        // before it reports failure.
        if (failed) {
            return uint32_t{0};
        }
        if (value) {
            // Low half first: 0x8000000600000005 is stored as 5, then 0x80000006.
            value[0] = static_cast<uint32_t>(read);
            value[1] = static_cast<uint32_t>(read >> 32);
        }
        return uint32_t{1};
    });
}

uint32_t Hwacc_WriteMSR(uint32_t index, uint32_t *value)
{
    // Tested before the guarded call, so a null pointer returns 0 without reaching the board.
    if (!value) {
        return 0;
    }
    return sim::GuardedCall("Hwacc_WriteMSR", uint32_t{0}, [&] {
        // value[1] is widened before the shift, since shifting a 32-bit value by 32 is undefined.
        return TheBoard().WriteMsr(index, uint64_t{value[0]} | uint64_t{value[1]} << 32) ? uint32_t{1}
                                                                                          : uint32_t{0};
    });
}

uint32_t Hwacc_Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t *regs)
{
    return sim::GuardedCall("Hwacc_Cpuid", uint32_t{0}, [&] {
        bool failed = false;
        sim::CpuidRegs answer = TheBoard().QueryCpuid(leaf, subleaf, &failed);
        if (failed) {
            return uint32_t{0};
        }
        if (regs) {
            // The caller's array must have room for the whole CpuidRegs.
            std::memcpy(regs, answer.data(), sizeof answer);
        }
        return uint32_t{1};
    });
}

uint32_t SetPortValReg(uint16_t port, uint8_t value, uint8_t size, HwaccRegisterImage regs)
{
    return sim::GuardedCall("SetPortValReg", uint32_t{0}, [&] {
        return TheBoard().WritePortWithRegisters(port, value, size, regs) ? uint32_t{1} : uint32_t{0};
    });
}

void SEG32_CALLBACK(uintptr_t callback, HwaccProgressRecord record)
{
    // The operation returns nothing; the 0 and the lambda's return only give GuardedCall a result
    // to carry.
    sim::GuardedCall("SEG32_CALLBACK", 0, [&] {
        TheBoard().DeliverProgress(callback, record);
        return 0;
    });
}

uintptr_t AllocatePhysMemory(uint32_t size, uintptr_t *release)
{
    return sim::GuardedCall("AllocatePhysMemory", uintptr_t{0}, [&] {
        return static_cast<uintptr_t>(TheBoard().AllocatePhysical(size, release));
    });
}

void FreePhysMemory(uintptr_t release)
{
    sim::GuardedCall("FreePhysMemory", 0, [&] {
        TheBoard().FreePhysical(release);
        return 0;
    });
}

} // extern "C"
