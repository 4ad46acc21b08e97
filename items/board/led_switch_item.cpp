/*
 * Translates between the host's switch value and a firmware mode byte that also carries a
 * companion bit: a get picks that bit up from the kept mode, and a set combines it with the new
 * value.
 */
#include "items/board/led_switch_item.h"

#include "platform/global_lock.h"

namespace {

// A switch value and companion bit without a row.
constexpr uint32_t kOtherMode = 3;

} // namespace

C_LED_SWITCH_ITEM::C_LED_SWITCH_ITEM(const ItemDescriptor &descriptor, VariableField field)
    : C_LED_DATA_ITEM(descriptor, field)
{
    ItemStatus status{};
    // The qualified call bypasses this class's GetItem, which would answer from mode_ before it is
    // filled.
    C_CACHED_ITEM::GetItem(&status);
    mode_ = status.value;
}

void C_LED_SWITCH_ITEM::GetItem(ItemStatus *status)
{
    for (const LedMode &row : kLedModes) {
        if (row.mode == mode_) {
            status->value = row.switchValue;
            companion_ = row.companion;
        }
    }
    status->result = ITEM_RESULT_OK;
}

void C_LED_SWITCH_ITEM::SetItem(ItemStatus *status)
{
    const uint32_t switchValue = status->value & 0xFF;
    uint32_t mode = kOtherMode;
    // Value 1 gives mode 0 with companion 1, but mode 2 with companion 0.
    for (const LedMode &row : kLedModes) {
        if (row.switchValue == switchValue && row.companion == companion_)
            mode = row.mode;
    }
    const GlobalLockHolder lock;
    if (!lock.Owned())
        return;
    // The kept mode changes only once the firmware holds it.
    if (WriteValue(mode) != 0) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    mode_ = mode;
    status->result = ITEM_RESULT_OK;
}
