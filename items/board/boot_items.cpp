#include "items/board/boot_items.h"

#include "items/framework/variable_field.h"
#include "platform/hardware_status.h"

void C_BOOT_TO_SETUP_ITEM::SetItem(ItemStatus *status)
{
    constexpr VariableField kIndications{1, 0};
    // The byte's other bits are written back as read: a read that failed
    // would write them as 0, so it fails the set with nothing written.
    uint32_t indications = 0;
    if (ReadVariableField(VariableName::kOsIndications, kIndications, &indications) != kStatusSuccess ||
        !boot::kBootToFirmwareUi.Set(&indications, 1) ||
        WriteVariableField(VariableName::kOsIndications, kIndications, indications) != kStatusSuccess) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    status->result = ITEM_RESULT_OK;
}
