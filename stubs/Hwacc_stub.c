/* Link-time stand-in for libHwacc.so: the contract's symbols, no behaviour. */
#include "include/hwacc.h"

/* The casts to void only mark the parameters as used. Like the other calls with output pointers
   here, this one leaves the caller's memory unwritten, so a caller reads back whatever it had put
   there. */
uint32_t GetPortVal(uint32_t port, uint32_t *value, uint32_t size) { (void)port; (void)value; (void)size; return 0; }
uint32_t SetPortVal(uint32_t port, uint32_t value, uint32_t size) { (void)port; (void)value; (void)size; return 0; }
/* The result is a null pointer and the handle is not set. */
void *MapPhysToLin(uintptr_t physical, uint32_t length, uintptr_t *handle) { (void)physical; (void)length; (void)handle; return 0; }
uint32_t UnmapPhysicalMemory(uintptr_t handle, void *linear) { (void)handle; (void)linear; return 0; }
uint32_t Hwacc_ReadMSR(uint32_t index, uint32_t *value) { (void)index; (void)value; return 0; }
uint32_t Hwacc_WriteMSR(uint32_t index, uint32_t *value) { (void)index; (void)value; return 0; }
uint32_t Hwacc_Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t *regs) { (void)leaf; (void)subleaf; (void)regs; return 0; }
/* The register image is passed by value, so its complete type must be known here. */
uint32_t SetPortValReg(uint16_t port, uint8_t value, uint8_t size, HwaccRegisterImage regs) { (void)port; (void)value; (void)size; (void)regs; return 0; }
void SEG32_CALLBACK(uintptr_t callback, HwaccProgressRecord record) { (void)callback; (void)record; }
/* Answers 0 and leaves release unset. */
uintptr_t AllocatePhysMemory(uint32_t size, uintptr_t *release) { (void)size; (void)release; return 0; }
void FreePhysMemory(uintptr_t release) { (void)release; }
