// Memory-mapped registers at 32-bit physical addresses: one access of the
// given width per call, its 4 KiB page mapped around it. A failed mapping
// returns kStatusInvalidParameter and zeroes a read's output.
#ifndef CHIPS_MMIO_H
#define CHIPS_MMIO_H

#include <stdint.h>

#include "platform/register_field.h"

uint32_t ReadMmioByte(uint32_t address, uint8_t *value);
uint32_t ReadMmioWord(uint32_t address, uint16_t *value);
uint32_t ReadMmioDword(uint32_t address, uint32_t *value);
uint32_t WriteMmioByte(uint32_t address, uint8_t value);
uint32_t WriteMmioWord(uint32_t address, uint16_t value);
uint32_t WriteMmioDword(uint32_t address, uint32_t value);

// Read-modify-write of one field of a 32-bit register under one mapping;
// the bits outside the field keep what the register held. A value that does
// not fit the field is refused before anything is mapped.
uint32_t UpdateMmioDword(uint32_t address, BitField field, uint32_t value);

#endif
