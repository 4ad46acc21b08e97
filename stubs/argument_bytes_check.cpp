// The i386 argument byte counts of include/hwacc.h and include/itemhub.h
// against the declarations they stand for: each argument takes its size
// rounded up to whole 32-bit words of the stack. Compiled in the i386
// trees; nothing is linked from it.
#include <cstdint>

#include "include/hwacc.h"
#include "include/itemhub.h"

namespace {

template <class T>
constexpr uint32_t StackBytes()
{
    return (sizeof(T) + 3) / 4 * 4;
}

template <class F>
struct ArgumentBytes;

template <class R, class... A>
struct ArgumentBytes<R(A...)> {
    static constexpr uint32_t kValue = (0u + ... + StackBytes<A>());
};

#define CHECK_BYTES(prefix, name)                                                                          \
    static_assert(ArgumentBytes<decltype(name)>::kValue == prefix##name, #name ": argument bytes");

CHECK_BYTES(HWACC_ARGUMENT_BYTES_, GetPortVal)
CHECK_BYTES(HWACC_ARGUMENT_BYTES_, SetPortVal)
CHECK_BYTES(HWACC_ARGUMENT_BYTES_, MapPhysToLin)
CHECK_BYTES(HWACC_ARGUMENT_BYTES_, UnmapPhysicalMemory)
CHECK_BYTES(HWACC_ARGUMENT_BYTES_, Hwacc_ReadMSR)
CHECK_BYTES(HWACC_ARGUMENT_BYTES_, Hwacc_WriteMSR)
CHECK_BYTES(HWACC_ARGUMENT_BYTES_, Hwacc_Cpuid)
CHECK_BYTES(HWACC_ARGUMENT_BYTES_, SetPortValReg)
CHECK_BYTES(HWACC_ARGUMENT_BYTES_, SEG32_CALLBACK)
CHECK_BYTES(HWACC_ARGUMENT_BYTES_, AllocatePhysMemory)
CHECK_BYTES(HWACC_ARGUMENT_BYTES_, FreePhysMemory)
CHECK_BYTES(ITEMHUB_ARGUMENT_BYTES_, Register)

} // namespace
