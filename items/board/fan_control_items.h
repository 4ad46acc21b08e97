// Fan control items of group 0x04: the PWM/DC detection of each header
// from the firmware settings, and the low-speed switches that set Super
// I/O register bits and drive a header's GPIO lines.
#ifndef ITEMS_BOARD_FAN_CONTROL_ITEMS_H
#define ITEMS_BOARD_FAN_CONTROL_ITEMS_H

#include <stdint.h>

#include "items/framework/item_model.h"
#include "platform/register_field.h"

namespace fan_control {
inline constexpr uint8_t kSwitchDevice = 0x0D;
inline constexpr uint8_t kSwitchRegister = 0xE1;
inline constexpr uint8_t kAux1Register = 0x2C; // its bit 3 is cleared with the AUX1 switch
inline constexpr BitField kAux1{.lsb = 3, .width = 1};
inline constexpr uint32_t kSwitchReplyLength = 18;
} // namespace fan_control

// 1 or 2 from the detected mode ("ZentFanSetupFeatures") and the control
// setting ("ZentBreezeSetupData"); a size of 0 skips that read. 0 for a
// control setting above 2, which names no mode.
uint32_t GetFanModeFromNVRAM(uint32_t featureOffset, uint32_t featureSize, uint32_t dataOffset,
                             uint32_t dataSize);

struct FanModeFields {
    uint32_t featureOffset; // the fan's byte in "ZentFanSetupFeatures"
    uint32_t dataOffset;    // its control setting in "ZentBreezeSetupData"
    bool fromZero;          // reports mode - 1 (0 or 1)
};

class C_FAN_MODE_DETECT_ITEM : public C_ITEM {
public:
    C_FAN_MODE_DETECT_ITEM(const ItemDescriptor &descriptor, FanModeFields fields);
    void GetItem(ItemStatus *status) override;

private:
    FanModeFields fields_;
};

struct LowSpeedSwitch {
    uint8_t fanIndex;
    uint8_t mask;       // in device 0x0D register 0xE1
    bool clearsAux1Bit; // also clears bit 3 of register 0x2C
};

class C_FAN_LOW_SPEED_SWITCH_ITEM : public C_ITEM {
public:
    C_FAN_LOW_SPEED_SWITCH_ITEM(const ItemDescriptor &descriptor, LowSpeedSwitch line);
    // The sense line's level: 1 PWM, 0 DC.
    void GetItem(ItemStatus *status) override;
    // Data bytes 0 (switch) and 1 (mode: 0 DC, 1 PWM).
    void SetItem(ItemStatus *status) override;

private:
    LowSpeedSwitch line_;
    uint8_t switch_ = 0; // the bytes of the last accepted set
    uint8_t mode_ = 0;
};

#endif
