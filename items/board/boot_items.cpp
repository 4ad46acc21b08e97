/*
 * Turns a set request into a read-modify-write of one OsIndications byte: it is read first, bit 0
 * is raised in the local copy, and that copy is written back.
 */
#include "items/board/boot_items.h"

#include "items/framework/variable_field.h"

void C_BOOT_TO_SETUP_ITEM::SetItem(ItemStatus *status)
{
    const FirmwareVariable &variable = VariableOf(VariableName::kOsIndications);
    uint32_t indications = ReadVariableField(VariableName::kOsIndications, VariableField{1, 0});
    if (GetRambAddress() == mailbox::kNoBuffer) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    (void)boot::kBootToFirmwareUi.Set(&indications, 1);
    SetFirmwareVariable(variable.name, variable.guid, 0, 1, indications);
    status->result = ITEM_RESULT_OK;
}
