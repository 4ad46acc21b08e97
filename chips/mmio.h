// Memory-mapped registers at 32-bit physical addresses: one access of the
// given width per call, its 4 KiB page mapped around it, through the
// hardware-access library (MemoryRegister of chips/registers.h takes
// another I/O object). A failed mapping returns kStatusInvalidParameter and
// zeroes a read's output.
#ifndef CHIPS_MMIO_H
#define CHIPS_MMIO_H

#include <stdint.h>

uint32_t ReadMmioByte(uint32_t address, uint8_t *value);
uint32_t ReadMmioWord(uint32_t address, uint16_t *value);
uint32_t ReadMmioDword(uint32_t address, uint32_t *value);
uint32_t WriteMmioByte(uint32_t address, uint8_t value);

#endif
