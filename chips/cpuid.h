// CPUID of the processor the module runs on.
#ifndef CHIPS_CPUID_H
#define CHIPS_CPUID_H

#include <stdint.h>

// regs receives eax, ebx, ecx, edx of leaf and subleaf.
void ReadCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);

#endif
