/* Hardware-access library: the operations the deliverables call.
 *
 * The board maker's library provides these on Windows; on Linux a library
 * of the same soname (libHwacc.so) provides them, either the simulated
 * board or an implementation over the real machine. Status results are
 * never examined by the callers; failures show only as a null mapping or
 * a zero physical address. */
#ifndef HWACC_H
#define HWACC_H

/* Bytes of arguments each operation takes on the i386 stack: what a
 * __stdcall provider removes when it returns. The i386 Windows modules
 * call every operation through a thunk that pushes this many bytes and
 * restores the stack pointer after the call, so that a __cdecl and a
 * __stdcall Hwacc.dll both work (stubs/import_thunk_i386.h). Readable by
 * the assembler: only these lines are outside the C part. */
#define HWACC_ARGUMENT_BYTES_GetPortVal 12
#define HWACC_ARGUMENT_BYTES_SetPortVal 12
#define HWACC_ARGUMENT_BYTES_MapPhysToLin 12
#define HWACC_ARGUMENT_BYTES_UnmapPhysicalMemory 8
#define HWACC_ARGUMENT_BYTES_Hwacc_ReadMSR 8
#define HWACC_ARGUMENT_BYTES_Hwacc_WriteMSR 8
#define HWACC_ARGUMENT_BYTES_Hwacc_Cpuid 12
#define HWACC_ARGUMENT_BYTES_SetPortValReg 40 /* port, value, size, the 28-byte image */
#define HWACC_ARGUMENT_BYTES_SEG32_CALLBACK 24 /* callback, the 20-byte record */
#define HWACC_ARGUMENT_BYTES_AllocatePhysMemory 8
#define HWACC_ARGUMENT_BYTES_FreePhysMemory 4

#ifndef __ASSEMBLER__
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Processor general registers loaded before a register-image port write
 * (the software SMI finds its arguments there), the write itself being
 * "out dx, al":
 *
 *   word 0  eax   low byte replaced by the value written
 *   word 1  ebx   secure-flash request address (low), flash command block
 *   word 2  ecx   secure-flash request address (high)
 *   word 3  edx   low 16 bits replaced by the port
 *   word 4  esi   variable service command
 *   word 5  edi
 *   word 6  ebp
 *
 * On x86-64 the upper halves of the 64-bit registers are zero. */
typedef struct HwaccRegisterImage {
    uint32_t word[7];
} HwaccRegisterImage;

/* Progress record handed to the flash utility's callback. */
typedef struct HwaccProgressRecord {
    uint32_t dataBuffer;
    uint32_t offset;
    uint32_t length;
    uint32_t checksum;
    uint8_t operation;
} HwaccProgressRecord;

/* I/O ports. size is 1 or 4 bytes; for size 1 only the low byte of *value
 * is meaningful. */
uint32_t GetPortVal(uint32_t port, uint32_t *value, uint32_t size);
uint32_t SetPortVal(uint32_t port, uint32_t value, uint32_t size);

/* Physical memory. The returned pointer addresses the physical bytes
 * themselves for the whole length; null on failure. */
void *MapPhysToLin(uintptr_t physical, uint32_t length, uintptr_t *handle);
uint32_t UnmapPhysicalMemory(uintptr_t handle, void *linear);

/* Model-specific registers: value points to two 32-bit words, low first. */
uint32_t Hwacc_ReadMSR(uint32_t index, uint32_t *value);
uint32_t Hwacc_WriteMSR(uint32_t index, uint32_t *value);

/* CPUID of the current processor: regs receives eax, ebx, ecx, edx.
 * An addition to the vendor's set so that a simulated board can answer it;
 * Windows builds use the compiler intrinsic. */
uint32_t Hwacc_Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t *regs);

/* Port write with the general registers loaded from regs (software SMI). */
uint32_t SetPortValReg(uint16_t port, uint8_t value, uint8_t size, HwaccRegisterImage regs);

/* Delivers a progress record to the host's 32-bit callback. */
void SEG32_CALLBACK(uintptr_t callback, HwaccProgressRecord record);

/* Physically contiguous buffers: returns the physical address (0 on
 * failure) and stores the value that FreePhysMemory takes in *release. */
uintptr_t AllocatePhysMemory(uint32_t size, uintptr_t *release);
void FreePhysMemory(uintptr_t release);

#ifdef __cplusplus
}
#endif
#endif /* __ASSEMBLER__ */

#endif
