// The Super I/O chip's hardware monitor: banked registers behind the
// index/data ports 0x295/0x296 (the bank in register 0x4E) and the sensor
// window, one byte per register at port 0xA00 + register. All traffic is
// byte-wide; none of it can fail.
#ifndef CHIPS_SUPER_IO_HWM_H
#define CHIPS_SUPER_IO_HWM_H

#include <stdint.h>

#include "chips/register_io.h"
#include "chips/super_io.h"
#include "platform/register_field.h"

namespace sio {
inline constexpr uint8_t kBankSelect = 0x4E;
inline constexpr BitField kBank{.lsb = 0, .width = 4}; // bits 7-4 of the bank register are kept
inline constexpr uint16_t kSensorWindow = 0xA00;       // + register, one byte each
} // namespace sio

inline constexpr IndirectPort kHwmPorts{{0x295}, {0x296}};

// The bank is selected anew on every access and left selected.
void SelectHwmBank(uint8_t bank);
uint8_t ReadHwmReg(uint8_t bank, uint8_t reg);
void WriteHwmReg(uint8_t bank, uint8_t reg, uint8_t value);
// The field takes value, the register's other bits keep what they held: a
// read and a write, each with its own bank selection. A value that does not
// fit is refused (false) before anything is read.
bool UpdateHwmReg(uint8_t bank, uint8_t reg, BitField field, uint8_t value);

// A sensor-window byte.
uint8_t ReadSensorWindow(uint8_t reg, RegisterIo &io = Hwacc());

#endif
