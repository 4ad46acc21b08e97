#include "items/board/fan_control_items.h"

#include "items/board/fan_records.h"
#include "chips/pch_gpio.h"
#include "chips/super_io.h"
#include "chips/super_io_gpio.h"
#include "items/framework/variable_field.h"
#include "platform/global_lock.h"
#include "platform/trace.h"

namespace {

constexpr uint32_t kDetectedPwm = 1;
constexpr uint32_t kModePwm = 1;
constexpr uint32_t kModeDc = 2;

// Control settings: 0 follows the detected mode, 1 and 2 are that mode.
constexpr uint32_t kFollowDetected = 0;

// The mask keeps one byte even when a wider field is read, so a field holding 0x0102 counts as 2.
uint32_t LowByteOf(VariableName variable, uint32_t offset, uint32_t size)
{
    return ReadVariableField(variable, VariableField{size, offset}) & 0xFF;
}

} // namespace

// The control setting wins when it is 1 or 2; 0 falls back to the detected mode. With control 0,
// detect 1 gives 1 (PWM) and any other detect value, also the 0 of a skipped read, gives 2 (DC).
// Control 2 gives 2 whatever was detected, and control 3 gives 0.
uint32_t GetFanModeFromNVRAM(uint32_t featureOffset, uint32_t featureSize, uint32_t dataOffset,
                             uint32_t dataSize)
{
    uint32_t detect = 0;
    uint32_t control = 0;
    if (featureSize != 0)
        detect = LowByteOf(VariableName::kZentFanSetupFeatures, featureOffset, featureSize);
    if (dataSize != 0)
        control = LowByteOf(VariableName::kZentBreezeSetupData, dataOffset, dataSize);
    Trace("Group04 GetFanModeFromNVRAM DetectMode = %x, Control = %x\n", detect, control);
    if (control == kFollowDetected)
        return detect == kDetectedPwm ? kModePwm : kModeDc;
    if (control == kModePwm || control == kModeDc)
        return control;
    return 0;
}

C_FAN_MODE_DETECT_ITEM::C_FAN_MODE_DETECT_ITEM(const ItemDescriptor &descriptor, FanModeFields fields)
    : C_ITEM(descriptor), fields_(fields)
{
}

void C_FAN_MODE_DETECT_ITEM::GetItem(ItemStatus *status)
{
    Trace("Group04 Auto detect - GetItem 0x%x.\n", GetId());
    // Declared outside the block so that the lock is released before the reply is worked out.
    uint32_t mode = 0;
    {
        const GlobalLockHolder lock;
        if (!lock.Owned())
            return;
        mode = GetFanModeFromNVRAM(fields_.featureOffset, 1, fields_.dataOffset, 1);
    }
    if (mode == 0) {
        // A control setting that names no mode.
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    // Counted from zero, PWM is 0 and DC is 1, the reverse of the sense level that the low-speed
    // switch item reports.
    status->value = fields_.fromZero ? mode - 1 : mode;
    status->result = ITEM_RESULT_OK;
}

C_FAN_LOW_SPEED_SWITCH_ITEM::C_FAN_LOW_SPEED_SWITCH_ITEM(const ItemDescriptor &descriptor,
                                                         LowSpeedSwitch line)
    : C_ITEM(descriptor), line_(line)
{
}

void C_FAN_LOW_SPEED_SWITCH_ITEM::GetItem(ItemStatus *status)
{
    Trace("Group04 EQ mode - GetItem 0x%x, ", GetId());
    const FanRecord *record = FanRecordWithIndex(line_.fanIndex);
    if (record == nullptr || !record->hasLowSpeedSwitch) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    const GpioLine &sense = record->senseLine;
    switch (sense.type) {
    case LineType::kPchPad: {
        // A pad that cannot be read is no reading of DC.
        bool high = false;
        if (PchGpioGetInputState(sense.pad, &high) != kStatusSuccess) {
            status->result = ITEM_RESULT_FAILED;
            return;
        }
        status->value = high ? 1 : 0;
        break;
    }
    case LineType::kSioPin:
        status->value = OemLib::ReadSioGpioLevel(sense.pin) ? 1 : 0;
        break;
    case LineType::kNone:
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    Trace("Mode %d (PWM=1, DC=0).\n", status->value);
    status->result = ITEM_RESULT_OK;
}

void C_FAN_LOW_SPEED_SWITCH_ITEM::SetItem(ItemStatus *status)
{
    // The two input bytes, when the host's block holds them.
    const uint8_t *data = reinterpret_cast<const uint8_t *>(uintptr_t(status->data));
    const bool bytesGiven = data != nullptr && status->length >= 2;
    status->length = fan_control::kSwitchReplyLength;
    Trace("Group04 EQ mode - SetItem 0x%x.\n", GetId());
    const FanRecord *record = FanRecordWithIndex(line_.fanIndex);
    if (record == nullptr || !record->hasLowSpeedSwitch || !bytesGiven) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    switch_ = data[0];
    mode_ = data[1];

    const GlobalLockHolder lock;
    if (!lock.Owned())
        return;
    if (record->modePin2.type == LineType::kSioPin) {
        using namespace fan_control;
        if (switch_ == 1) {
            SetSioRegBits(kSwitchDevice, kSwitchRegister, line_.mask);
            if (line_.clearsAux1Bit)
                ClearSioRegBits(kSwitchDevice, kAux1Register, uint8_t(kAux1.Mask()));
        } else if (switch_ == 0) {
            ClearSioRegBits(kSwitchDevice, kSwitchRegister, line_.mask);
            if (line_.clearsAux1Bit)
                ClearSioRegBits(kSwitchDevice, kAux1Register, uint8_t(kAux1.Mask()));
            if (record->modePin1.type == LineType::kSioPin) {
                const uint8_t pin1 = record->modePin1.pin;
                const uint8_t pin2 = record->modePin2.pin;
                if (mode_ == 0) {
                    Trace("DC Mode\n");
                    OemLib::ConfigSioGpio(pin1, 0, 0);
                    OemLib::ConfigSioGpio(pin2, 0, 0);
                } else if (mode_ == 1) {
                    Trace("PWM MODE\n");
                    OemLib::ConfigSioGpio(pin1, 0, 1);
                    OemLib::ConfigSioGpio(pin2, 1, 0);
                }
            }
        }
    }
    status->result = ITEM_RESULT_OK;
}
