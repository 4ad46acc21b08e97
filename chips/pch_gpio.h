// PCH GPIO pads, reached through the DW0 pad configuration register in
// the GPIO community's page of the PCH's private configuration space
// (0xE0000000 | port id << 16 | offset). A pad is named by a 32-bit
// number: group in bits 23-16, pad within the group in bits 7-0. A pad
// without a row (a group past the table, an index past the group's pads)
// is refused: nothing is read or written.
#ifndef CHIPS_PCH_GPIO_H
#define CHIPS_PCH_GPIO_H

#include <stdint.h>

#include "platform/hardware_status.h"
#include "platform/register_field.h"

namespace pch_gpio {
inline constexpr uint32_t kPrivateConfigBase = 0xE0000000;
inline constexpr uint32_t kPadStride = 16;
// DW0, by byte: bits 7-0 and 15-8.
inline constexpr BitField kTxState{.lsb = 0, .width = 1};
inline constexpr BitField kRxState{.lsb = 1, .width = 1};
inline constexpr BitField kTxDisable{.lsb = 8, .width = 1};
inline constexpr BitField kRxDisable{.lsb = 9, .width = 1};

// PchGpioGetPadMode codes.
inline constexpr uint8_t kModeInput = 0x01;
inline constexpr uint8_t kModeOutputLow = 0x10;
inline constexpr uint8_t kModeOutputHigh = 0x11;
inline constexpr uint8_t kModeBuffersDisabled = 0x03;
inline constexpr uint8_t kModeOther = 0x00;
} // namespace pch_gpio

// One row of the PCH GPIO group table: the community's sideband port id,
// its DW0 of pad 0 and its number of pads.
struct PchGpioGroup {
    uint8_t portId;
    uint16_t padConfigBase;
    uint8_t pads;
};

inline constexpr PchGpioGroup kPchGpioGroups[20] = {
    {0x6E, 0x700, 25}, {0x6E, 0x890, 23}, {0x6E, 0xA00, 12}, {0x6E, 0xAC0, 27}, {0x6E, 0xC70, 8},
    {0x6D, 0x700, 24}, {0x6D, 0x880, 8},  {0x6D, 0x900, 24}, {0x6C, 0x700, 17}, {0x6B, 0x700, 9},
    {0x6B, 0x790, 16}, {0x6B, 0x890, 24}, {0x6B, 0xA10, 84}, {0x6A, 0x700, 8},  {0x6A, 0x780, 23},
    {0x6A, 0x8F0, 15}, {0x6A, 0x9E0, 24}, {0x69, 0x700, 25}, {0x69, 0x890, 9},  {0x69, 0x920, 14},
};

// A pad that has a row: its group in the table, its index below the
// group's pad count.
class PchPad {
public:
    constexpr PchPad() = default; // group 0, pad 0
    // False, and pad left alone, for a number without a row.
    static constexpr bool FromNumber(uint32_t number, PchPad *pad)
    {
        const uint32_t group = (number >> 16) & 0xFF;
        const uint32_t index = number & 0xFF;
        if (group >= sizeof kPchGpioGroups / sizeof kPchGpioGroups[0] || index >= kPchGpioGroups[group].pads)
            return false;
        *pad = PchPad(uint8_t(group), uint8_t(index));
        return true;
    }

    constexpr const PchGpioGroup &Group() const { return kPchGpioGroups[group_]; }
    // Of DW0 in the community's page; below 0x1000 for every row.
    constexpr uint16_t Offset() const
    {
        return uint16_t(Group().padConfigBase + index_ * pch_gpio::kPadStride);
    }
    constexpr uint32_t Dw0Address() const
    {
        return pch_gpio::kPrivateConfigBase | uint32_t{Group().portId} << 16 | Offset();
    }

private:
    constexpr PchPad(uint8_t group, uint8_t index) : group_(group), index_(index) {}
    uint8_t group_ = 0;
    uint8_t index_ = 0;
};

static_assert([] {
    PchPad pad;
    return PchPad::FromNumber(0x08050010, &pad) && pad.Dw0Address() == 0xE06D0800;
}());

// The physical address of the pad's DW0: kStatusInvalidParameter, *address
// untouched, for a pad without a row. Traces the computation either way.
uint32_t PchGpioPadAddress(uint32_t pad, uint32_t *address);
// The same address, 0 for a pad without a row.
uint32_t PchGpioPadToMmioAddress(uint32_t pad);

// Each answers 0 when done; kStatusInvalidParameter when the pad has no
// row or its page cannot be mapped: nothing was written, no output given.
uint32_t PchGpioSetInput(uint32_t pad);
uint32_t PchGpioSetOutput(uint32_t pad, uint8_t level);
// GPIORXSTATE.
uint32_t PchGpioGetInputState(uint32_t pad, bool *high);
// A pch_gpio::kMode* code.
uint32_t PchGpioGetPadMode(uint32_t pad, uint8_t *mode);

#endif
