#include "items/board/boot_items.h"

#include "items/framework/firmware_variables.h"

void C_BOOT_TO_SETUP_ITEM::SetItem(ItemStatus *status)
{
    const FirmwareVariable &variable = VariableOf(VariableName::kOsIndications);
    uint32_t indications = GetFirmwareVariable(variable.name, variable.guid, 0, 1) & 0xFF;
    if (GetRambAddress() == mailbox::kNoBuffer) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    (void)boot::kBootToFirmwareUi.Set(&indications, 1);
    SetFirmwareVariable(variable.name, variable.guid, 0, 1, indications);
    status->result = ITEM_RESULT_OK;
}
