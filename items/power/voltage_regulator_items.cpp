#include "items/power/voltage_regulator_items.h"

#include "chips/regulator_registers.h"
#include "platform/global_lock.h"
#include "chips/graphics_probe.h"
#include "platform/trace.h"

namespace {

const FirmwareVariable &OcmrSettings()
{
    return VariableOf(VariableName::kOcmrSettings);
}

} // namespace

// The setting is kept by pointer, so it must outlive the item; the registration table passes
// constants with static lifetime.
C_VR_SETTING_ITEM::C_VR_SETTING_ITEM(const ItemDescriptor &descriptor, VariableField field,
                                     const VrSetting *setting)
    : C_NVRAM_ITEM(descriptor, OcmrSettings().name, OcmrSettings().guid, field.size, field.offset),
      setting_(setting)
{
}

void C_VR_SETTING_ITEM::HideWithoutGraphics()
{
    if (setting_->graphics && IGD_OR_OGD == 0)
        AddFlags(ITEM_FLAG_INTERNAL);
}

// The index whose code every register of the list holds; false when a read
// failed, the registers differ or no entry has the code.
bool C_VR_SETTING_ITEM::ReadIndex(uint32_t *index) const
{
    uint8_t code = 0;
    for (uint8_t i = 0; i < setting_->registerCount; ++i) {
        uint8_t value = 0;
        if (!regulator::kController.Read(setting_->registers[i], &value))
            return false;
        value &= setting_->codeMask;
        // Registers holding 0x99 and 0x88 name no single level, so the caller keeps its remembered
        // index.
        if (i != 0 && value != code)
            return false;
        code = value;
    }
    for (uint32_t k = 0; k < setting_->count; ++k) {
        if (setting_->codes[k] == code) {
            *index = k;
            return true;
        }
    }
    return false;
}

bool C_VR_SETTING_ITEM::Write(uint32_t index) const
{
    const SmbusDevice &device = regulator::kController;
    if (setting_->action == VrAction::kCodes) {
        const uint8_t code = setting_->codes[index];
        for (uint8_t i = 0; i < setting_->registerCount; ++i) {
            const uint8_t reg = setting_->registers[i];
            const bool written = setting_->codeMask == 0xFF
                                     ? device.Write(reg, code)
                                     : device.UpdateBits(reg, setting_->codeMask, code);
            if (!written)
                return false;
        }
        return true;
    }
    for (uint32_t r = 0; r < setting_->rowCount; ++r) {
        const VrRegisterRow &row = setting_->rows[r];
        const uint8_t value = row.values[index];
        const bool written = row.changes == 0xFF ? device.Write(row.reg, value)
                                                 : device.UpdateBits(row.reg, row.changes, value);
        if (!written)
            return false;
    }
    return true;
}

void C_VR_SETTING_ITEM::GetItem(ItemStatus *status)
{
    // Filled in before the lock is tried, so the remembered index is there even when the lock is
    // not obtained; the result is then left as the caller passed it.
    status->value = index_;
    GlobalLockHolder lock;
    if (!lock.Owned())
        return;
    // A register value that matches no entry, or a failed read, leaves the
    // remembered index.
    uint32_t index = 0;
    if (setting_->action == VrAction::kCodes && ReadIndex(&index))
        status->value = index;
    status->result = ITEM_RESULT_OK;
}

void C_VR_SETTING_ITEM::SetItem(ItemStatus *status)
{
    const uint32_t index = status->value;
    // Tested before the range check, because the phase setting's value 3 lies beyond its count of
    // 2 and would otherwise fail.
    if (setting_->leaveAlone != VrSetting::kNoIndex && index == setting_->leaveAlone) {
        status->result = ITEM_RESULT_OK;
        return;
    }
    if (index >= setting_->count) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    if (setting_->action != VrAction::kRemembered) {
        GlobalLockHolder lock;
        if (!lock.Owned())
            return;
        if (!Write(index)) {
            status->result = ITEM_RESULT_FAILED;
            return;
        }
    }
    index_ = index;
    status->result = ITEM_RESULT_OK;
}

C_VR_OPTION_ITEM::C_VR_OPTION_ITEM(const ItemDescriptor &descriptor, VariableField field, bool plusOne,
                                   const VrSetting *setting)
    : C_VR_SETTING_ITEM(descriptor, field, setting)
{
    ItemStatus stored{};
    // The qualified call bypasses the GetItem override, which would report index_ instead of the
    // stored field.
    C_CACHED_ITEM::GetItem(&stored);
    // With plusOne a stored 3 starts index 2, and both 0 and 1 start index 0. StartAt turns an
    // index outside the table into 0.
    StartAt(plusOne && stored.value != 0 ? stored.value - 1 : stored.value);
    if (IGD_OR_OGD == 0) {
        Trace("IGD_OR_OGD = %d \n", IGD_OR_OGD);
        HideWithoutGraphics();
    }
}

C_VR_FREQUENCY_ITEM::C_VR_FREQUENCY_ITEM(const ItemDescriptor &descriptor, VariableField field,
                                         const VrSetting *setting)
    : C_VR_SETTING_ITEM(descriptor, field, setting)
{
    // A step of 0 would divide by zero below.
    const uint32_t step = GetStep() != 0 ? GetStep() : 1;
    const uint32_t def = GetDefault();
    // Default 35 with minimum 25 and step 5 gives index 2. The comparison keeps a default below
    // the minimum from wrapping around in the unsigned subtraction.
    StartAt(def >= GetMinimum() ? (def - GetMinimum()) / step : 0);
    HideWithoutGraphics();
}
