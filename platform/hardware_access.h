// Thin wrappers over the hardware-access library: every platform and item
// file reaches ports and physical memory through these.
#ifndef PLATFORM_HARDWARE_ACCESS_H
#define PLATFORM_HARDWARE_ACCESS_H

#include <stdint.h>

#include "include/hwacc.h"

uint8_t ReadPortByte(uint16_t port);
uint32_t ReadPortDword(uint16_t port);
void WritePortByte(uint16_t port, uint32_t value);
void *MapPhysical(uintptr_t address, uint32_t length, uintptr_t *handle);
void UnmapPhysical(uintptr_t handle, void *linear);

#endif
