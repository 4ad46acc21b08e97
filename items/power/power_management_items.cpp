#include "items/power/power_management_items.h"

#include "items/framework/item_calls.h"
#include "platform/trace.h"

namespace {

// The preset, in the order it is written.
struct PresetRow {
    // The address of the slot, not of the item, so the table can be constant although the items
    // are created at load; the object is looked up at set time.
    C_ITEM *const *slot;
    uint8_t whenRequested; // any non-zero request
    uint8_t whenCleared;   // a request of 0
};

constexpr PresetRow kPowerSavePreset[] = {
    {&ItemSlot<ItemKey::kSpeedStep>, 1, 1},
    {&ItemSlot<ItemKey::kCpuCStates>, 1, 0xFF},
    {&ItemSlot<ItemKey::kPackageCStateLimit>, 6, 0xFF},
    {&ItemSlot<ItemKey::kPciExpressNativePowerManagement>, 1, 1},
    {&ItemSlot<ItemKey::kNativeAspm>, 1, 0},
    {&ItemSlot<ItemKey::kDmiLinkAspmControl>, 2, 0},
    {&ItemSlot<ItemKey::kAspm>, 2, 4},
    {&ItemSlot<ItemKey::kDmiAspm>, 2, 0},
    {&ItemSlot<ItemKey::kDmiGen3Aspm>, 2, 0},
    {&ItemSlot<ItemKey::kPegAspm>, 3, 0},
    {&ItemSlot<ItemKey::kHotPlug1>, 0, 0},
    {&ItemSlot<ItemKey::kHotPlug2>, 0, 0},
    {&ItemSlot<ItemKey::kHotPlug3>, 0, 0},
    {&ItemSlot<ItemKey::kHotPlug4>, 0, 0},
    {&ItemSlot<ItemKey::kHotPlug5>, 0, 0},
    {&ItemSlot<ItemKey::kHotPlug6>, 0, 0},
};

constexpr uint32_t kPowerSaveCStates = 1;
constexpr uint32_t kPowerSavePackageLimit = 6;

} // namespace

void C_SYSTEM_PERFORMANCE::GetItem(ItemStatus *status)
{
    status->value = performance_;
    status->result = ITEM_RESULT_OK;
}

void C_SYSTEM_PERFORMANCE::SetItem(ItemStatus *status)
{
    performance_ = uint8_t(status->value & 0xFF);
    status->result = ITEM_RESULT_OK;
}

void C_POWER_SAVE_C_STATE::GetItem(ItemStatus *status)
{
    const ItemStatus cStates = GetOtherItem<ItemKey::kCpuCStates>();
    const ItemStatus packageLimit = GetOtherItem<ItemKey::kPackageCStateLimit>();
    Trace("C_POWER_SAVE_C_STATE get =0x%X\n", packageLimit.value);
    // The two constants repeat whenRequested of the kPackageCStateLimit and kCpuCStates rows;
    // changing one side alone would make a stored preset read as 0.
    status->value =
        packageLimit.value == kPowerSavePackageLimit && cStates.value == kPowerSaveCStates ? 1 : 0;
    status->result = ITEM_RESULT_OK;
}

void C_POWER_SAVE_C_STATE::SetItem(ItemStatus *status)
{
    Trace("C_POWER_SAVE_C_STATE set =%d\n", status->value);
    // One storing record for all rows; every row is written, and a row the
    // firmware did not take fails the set.
    ItemStatus row{};
    row.operation = OPERATION_STORE;
    bool failed = false;
    for (const PresetRow &preset : kPowerSavePreset) {
        row.value = status->value != 0 ? preset.whenRequested : preset.whenCleared;
        if (C_ITEM *item = *preset.slot) {
            item->SetItem(&row);
            failed = failed || row.result == ITEM_RESULT_FAILED;
        }
    }
    status->result = failed ? ITEM_RESULT_FAILED : ITEM_RESULT_OK;
}
