// The processor's voltage regulator controller on the SMBus (7-bit address
// 0x20): its register numbers and bit fields, for the output voltage items
// and for the regulator settings.
#ifndef CHIPS_REGULATOR_REGISTERS_H
#define CHIPS_REGULATOR_REGISTERS_H

#include <stdint.h>

#include "chips/smbus_device.h"
#include "platform/register_field.h"

namespace regulator {
inline constexpr SmbusDevice kController{0x20};

// Output voltage of one rail: two mode registers, the VID register and the
// offset registers added to it.
struct RailRegisters {
    uint8_t mode1;
    uint8_t mode2;
    uint8_t vid;
    uint8_t offsets[4];
    uint8_t offsetCount;
};
inline constexpr RailRegisters kCoreRail{0x1D, 0x1E, 0x14, {7, 8, 9, 10}, 4};
inline constexpr RailRegisters kGraphicsRail{0x39, 0x3A, 0x32, {0x2B, 0x2C}, 2};
inline constexpr BitField kVidMode{4, 1};      // mode register 1: VID operation (clear: offset)
inline constexpr BitField kAddOffsets{5, 1};   // mode register 2: add the offset registers
inline constexpr uint8_t kVidOfIndexZero = 71; // the VID code of the range's first value

// Settings.
inline constexpr uint8_t kCoreLoadLine[] = {0x0D, 0x0E};
inline constexpr uint8_t kCoreCurrent = 0x19;
inline constexpr uint8_t kCoreFrequency[] = {0x0B, 0x0C};
inline constexpr uint8_t kGraphicsLoadLine = 0x2E;
inline constexpr uint8_t kGraphicsCurrent = 0x37;
inline constexpr uint8_t kGraphicsCurrentCode = 0xF0; // bits 7-4; bits 3-0 are kept
inline constexpr uint8_t kGraphicsFrequency = 0x2D;
} // namespace regulator

#endif
