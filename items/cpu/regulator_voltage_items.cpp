#include "items/cpu/regulator_voltage_items.h"

#include "chips/pch_gpio.h"
#include "chips/graphics_probe.h"
#include "platform/trace.h"

namespace {

using regulator::kController;

// VID operation: 600 mV + 5 mV x index.
constexpr int32_t kVidMinimum = 600;
// The last index is 220, which is 600 + 220 x 5 = 1700 mV.
constexpr uint32_t kVidCount = 221;
// Offset operation: -635 mV + 5 mV x index, index 127 the offset 0.
constexpr int32_t kOffsetMinimum = -635;
// Indexes 0 to 254 span -635 to +635 mV, the steps -127 to 127 that fit a signed byte.
constexpr uint32_t kOffsetCount = 255;
constexpr uint32_t kOffsetCentre = 127;
constexpr uint32_t kVoltageStep = 5;
constexpr uint32_t kVidMax = 0xFF;

constexpr uint32_t kGpioVoltagePads[] = {0x08110015, 0x080E0007}; // value bits 0 and 1
constexpr uint32_t kGpioVoltageCount = 4;

bool Applies(const ItemStatus *status)
{
    return (status->operation & OPERATION_APPLY) != 0;
}

} // namespace

C_VRM_VOLTAGE_ITEM::C_VRM_VOLTAGE_ITEM(const ItemDescriptor &descriptor, VariableField field,
                                       const VrmRail *rail)
    : C_OCMR_ITEM(descriptor, field), rail_(rail), _smb_mod_cmd1(rail->registers.mode1),
      _smb_mod_cmd2(rail->registers.mode2), valueRegister_(rail->registers.vid), dID(descriptor.id)
{
    // A mode register that does not answer reads as 0 (a regulator that
    // does not answer works in offset operation).
    if (!kController.Read(_smb_mod_cmd1, &ModeValue1))
        ModeValue1 = 0;
    if (!kController.Read(_smb_mod_cmd2, &ModeValue2))
        ModeValue2 = 0;
    Trace("vela90+ _smb_mod_cmd1  : 0x%x, _smb_mod_cmd2  : 0x%x\n", _smb_mod_cmd1, _smb_mod_cmd2);
    Trace("vela91+ ModeValue1  : 0x%x, ModeValue2  : 0x%x, dID  : 0x%x\n", ModeValue1, ModeValue2, dID);
    DetectIntegratedGraphics(&IGD_OR_OGD);
    uint16_t vendorId = 0;
    ReadGraphicsVendorId(&vendorId);
    if (rail->graphics && vendorId != kIntelVendorId) {
        AddFlags(ITEM_FLAG_INTERNAL);
        return;
    }
    if (VidMode()) {
        (void)SetMinimum(kVidMinimum);
        SetStep(kVoltageStep);
        SetCount(kVidCount);
        SetDefault(0);
    } else {
        (void)SetMinimum(kOffsetMinimum);
        SetStep(kVoltageStep);
        SetCount(kOffsetCount);
        SetDefault(kOffsetCentre);
        valueRegister_ = rail->registers.offsets[0];
    }
    vidBase_ = GetDefault();
}

void C_VRM_VOLTAGE_ITEM::GetItem(ItemStatus *status)
{
    // A register that cannot be read is no voltage: the get fails.
    uint8_t code = 0;
    if (!kController.Read(valueRegister_, &code)) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    Trace("velaD0+ dCurrentIndex  : 0x%x, dID  : 0x%x, ModeValue1  : 0x%x\n", code, dID, ModeValue1);
    int32_t index = 0;
    if (VidMode()) {
        index = int32_t(vidBase_) + code - regulator::kVidOfIndexZero;
        uint8_t offset = 0;
        if (regulator::kAddOffsets.IsSet(ModeValue2)) {
            if (!kController.Read(rail_->registers.offsets[0], &offset)) {
                status->result = ITEM_RESULT_FAILED;
                return;
            }
            index += offset;
        }
        // A code below the range's first value shows as its first value.
        if (index < 0)
            index = 0;
    } else {
        // 0x80 has no positive counterpart and reads as the offset 0.
        const int8_t offset = code == 0x80 ? 0 : int8_t(code);
        index = offset + int32_t(kOffsetCentre);
    }
    Trace(rail_->getTrace, uint32_t(index));
    status->value = uint32_t(index);
    status->result = ITEM_RESULT_OK;
}

// A mode register that could not be switched stops the set before any VID
// or offset write: in the other mode those bytes mean another voltage.
bool C_VRM_VOLTAGE_ITEM::SetVid(uint32_t index) const
{
    const regulator::RailRegisters &r = rail_->registers;
    if (!kController.Update(r.mode1, regulator::kVidMode, 1) ||
        !kController.Update(r.mode2, regulator::kAddOffsets, 0))
        return false;
    uint32_t vid = regulator::kVidOfIndexZero + index - vidBase_;
    if (vid > kVidMax) {
        // The part above the VID register's reach goes to the offsets.
        for (uint8_t i = 0; i < r.offsetCount; ++i) {
            if (!kController.Write(r.offsets[i], uint8_t(vid - kVidMax)))
                return false;
        }
        if (!kController.Update(r.mode2, regulator::kAddOffsets, 1))
            return false;
        vid = kVidMax;
    }
    if (!kController.Write(r.vid, uint8_t(vid)))
        return false;
    Trace(rail_->vidTrace, vid);
    return true;
}

bool C_VRM_VOLTAGE_ITEM::SetOffset(uint32_t index) const
{
    const regulator::RailRegisters &r = rail_->registers;
    const uint8_t offset = uint8_t(int32_t(index) - int32_t(kOffsetCentre));
    if (!kController.Update(r.mode1, regulator::kVidMode, 0) ||
        !kController.Update(r.mode2, regulator::kAddOffsets, 1))
        return false;
    for (uint8_t i = 0; i < r.offsetCount; ++i) {
        if (!kController.Write(r.offsets[i], offset))
            return false;
    }
    Trace(rail_->offsetTrace, offset);
    return true;
}

void C_VRM_VOLTAGE_ITEM::SetItem(ItemStatus *status)
{
    Trace("velaC0+ dCurrentIndex  : 0x%x\n", status->value);
    // The encodings reach exactly the range: a value past it is refused,
    // not wrapped into another voltage.
    if (status->value >= GetCount()) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    if (Applies(status) && !(VidMode() ? SetVid(status->value) : SetOffset(status->value))) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    status->result = ITEM_RESULT_OK;
}

C_MISC_VOLTAGE::C_MISC_VOLTAGE(const ItemDescriptor &descriptor, VariableField field, MiscRail rail)
    : C_OCMR_ITEM(descriptor, field), device_(rail.address), reg_(rail.reg), centre_(descriptor.defaultValue)
{
}

void C_MISC_VOLTAGE::GetItem(ItemStatus *status)
{
    Trace("C_MISC_VOLTAGE::GetItem Start...\n");
    uint8_t b = 0;
    if (!device_.Read(reg_, &b)) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    const uint32_t magnitude = b & 0x7Fu;
    uint32_t index = centre_;
    if ((b & 0x80) != 0)
        index = magnitude <= centre_ ? centre_ - magnitude : 0; // never below the first value
    else
        index = centre_ + b;
    status->value = index;
    status->result = ITEM_RESULT_OK;
    Trace("C_MISC_VOLTAGE::GetItem: pStatus->value = 0x%x\n", status->value);
}

void C_MISC_VOLTAGE::SetItem(ItemStatus *status)
{
    Trace("C_MISC_VOLTAGE::SetItem Start...\n");
    const uint32_t value = status->value;
    const uint32_t magnitude = value >= centre_ ? value - centre_ : centre_ - value;
    if (value >= GetCount() || magnitude > 0x7F) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    if ((status->operation & OPERATION_STORE) != 0 && WriteValue(value + 1) != 0) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    if (Applies(status)) {
        const uint8_t b = uint8_t(value >= centre_ ? magnitude : magnitude | 0x80);
        if (!device_.Write(reg_, b)) {
            status->result = ITEM_RESULT_FAILED;
            return;
        }
        Trace("C_MISC_VOLTAGE::SetItem nVolIndex = %x\n", b);
    }
    status->result = ITEM_RESULT_OK;
}

void C_GPIO_VOLTAGE_ITEM::GetItem(ItemStatus *status)
{
    uint32_t value = 0;
    for (uint32_t bit = 0; bit < 2; ++bit) {
        uint8_t mode = 0;
        if (PchGpioGetPadMode(kGpioVoltagePads[bit], &mode) != kStatusSuccess) {
            status->result = ITEM_RESULT_FAILED;
            return;
        }
        if (mode == pch_gpio::kModeOutputHigh)
            value |= 1u << bit;
    }
    status->value = value;
    status->result = ITEM_RESULT_OK;
}

void C_GPIO_VOLTAGE_ITEM::SetItem(ItemStatus *status)
{
    if (status->value >= kGpioVoltageCount) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    if ((status->operation & OPERATION_STORE) != 0 && WriteValue(status->value + 1) != 0) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    if (Applies(status)) {
        for (uint32_t bit = 0; bit < 2; ++bit) {
            const uint32_t pad = kGpioVoltagePads[bit];
            if (((status->value >> bit & 1) != 0 ? PchGpioSetOutput(pad, 1) : PchGpioSetInput(pad)) !=
                kStatusSuccess) {
                status->result = ITEM_RESULT_FAILED;
                return;
            }
        }
    }
    status->result = ITEM_RESULT_OK;
}
