// Conversions between the overclocking mailbox's packed forms and
// millivolts, ratios and clock frequencies. Each conversion towards a
// field refuses (returns false, result untouched) a value that does not
// fit, so nothing wraps into another valid value.
#ifndef CHIPS_OC_CONVERSIONS_H
#define CHIPS_OC_CONVERSIONS_H

#include <stdint.h>

#include "platform/register_field.h"

// The settings of one voltage domain (the voltage/frequency record's body).
struct VfSettings {
    uint8_t MaxOcRatio;
    uint8_t VoltageTargetMode; // 0 or 1
    uint16_t VoltageTarget;    // mV; 0 = no target
    int16_t VoltageOffset;     // mV
};

// Data word of the voltage/frequency commands.
namespace vf {
inline constexpr BitField kMaxOcRatio{0, 8}, kVoltageTarget{8, 12}, kVoltageTargetMode{20, 1},
    kVoltageOffset{21, 11};
} // namespace vf

// Voltage target, mV <-> units of 1/1024 V in a 12-bit field: up to 3999 mV.
bool VoltageTargetToField(uint32_t millivolts, uint32_t *field);
uint32_t VoltageTargetFromField(uint32_t field);

// Voltage offset, mV <-> an 11-bit two's-complement field of 1/1024 V:
// -1000 mV to +999 mV.
bool VoltageOffsetToField(int32_t millivolts, uint32_t *field);
int32_t VoltageOffsetFromField(uint32_t field);

// The whole data word; a mode other than 0 or 1 does not fit its bit.
bool PackVfSettings(const VfSettings &settings, uint32_t *word);
VfSettings UnpackVfSettings(uint32_t word);

// A ratio item's value is an index over count ratios from minimum. A ratio
// past maxRatio (the width of the register field it goes to), an index
// past count - 1, or ratio 0 (index 0 over a minimum of 0) does not fit.
bool RatioFromIndex(uint32_t index, uint32_t minimum, uint32_t count, uint32_t maxRatio, uint32_t *ratio);
// 0 for a ratio at or below minimum.
uint32_t IndexFromRatio(uint32_t ratio, uint32_t minimum);
// Ratios from minimum to highest; a highest below minimum leaves only minimum.
uint32_t RatioCount(uint32_t highest, uint32_t minimum);

// Base clock: index k is 40000 kHz + k x 10 kHz, k < kBaseClockCount.
inline constexpr uint32_t kBaseClockMinimumKhz = 40000;
inline constexpr uint32_t kBaseClockStepKhz = 10;
inline constexpr uint32_t kBaseClockCount = 49801;
bool BaseClockFromIndex(uint32_t index, uint32_t *khz);
// Below 40 MHz reads as index 0, above the range as its last index.
uint32_t BaseClockIndex(uint32_t khz);

#endif
