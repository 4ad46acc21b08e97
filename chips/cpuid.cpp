#include "chips/cpuid.h"

#if defined(_WIN32)
#include <cpuid.h>

#include "include/kernel32.h"
#endif

#include "include/hwacc.h"

#if defined(_WIN32)
namespace {

using CpuidOperation = uint32_t (*)(uint32_t, uint32_t, uint32_t *);

// The vendor's hardware-access library has no CPUID operation, so the
// instruction answers; a library that offers one (the simulated board) is
// asked instead. Looked up once.
constinit bool gLookedUp = false;
constinit CpuidOperation gHwaccCpuid = nullptr;

} // namespace

#if defined(__i386__)
// Calls what was found whatever its convention (stubs/foreign_call_i386.c).
extern "C" uint32_t ForeignCall(const void *function, uint32_t argumentBytes, ...);
#endif
#endif

void ReadCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4])
{
#if defined(_WIN32)
    if (!gLookedUp) {
        gLookedUp = true;
        if (void *hwacc = LoadLibraryA("Hwacc.dll"))
            gHwaccCpuid = reinterpret_cast<CpuidOperation>(GetProcAddress(hwacc, "Hwacc_Cpuid"));
    }
    if (gHwaccCpuid == nullptr) {
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
        __cpuid_count(leaf, subleaf, eax, ebx, ecx, edx);
        regs[0] = eax;
        regs[1] = ebx;
        regs[2] = ecx;
        regs[3] = edx;
        return;
    }
#if defined(__i386__)
    ForeignCall(reinterpret_cast<const void *>(gHwaccCpuid), HWACC_ARGUMENT_BYTES_Hwacc_Cpuid, leaf, subleaf, regs);
#else
    gHwaccCpuid(leaf, subleaf, regs);
#endif
#else
    Hwacc_Cpuid(leaf, subleaf, regs);
#endif
}
