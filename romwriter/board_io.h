// The library's own port writes: the service SMI with its register record,
// POST codes, the firmware's trace byte and CMOS bytes.
#ifndef ROMWRITER_BOARD_IO_H
#define ROMWRITER_BOARD_IO_H

#include <stdint.h>

#include "include/hwacc.h"

namespace board_io {
inline constexpr uint16_t kServiceSmiPort = 0x00B2;
inline constexpr uint16_t kVariableServiceSmi = 0x00EF;
inline constexpr uint16_t kPostPort = 0x80;
inline constexpr uint16_t kTracePort = 0xE0;
inline constexpr uint16_t kCmosIndexPort = 0x70;
inline constexpr uint16_t kCmosDataPort = 0x71;

// CMOS bytes of the flash sequence.
inline constexpr uint8_t kCmosFlashInProgress = 0x6E;
inline constexpr uint8_t kFlashInProgressMark = 0x5A;
inline constexpr uint8_t kCmosFlashEnd = 0x78;
} // namespace board_io

// Raises the software SMI value with the register words loaded.
void RaiseServiceSmi(uint8_t value, const HwaccRegisterImage &registers);
void PostCode(uint8_t code);
void WriteTraceByte(uint8_t value);
void WriteCmos(uint8_t index, uint8_t value);

#endif
