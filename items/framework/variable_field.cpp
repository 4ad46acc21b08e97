/*
 * Looks up the variable's name and GUID, reads the field from firmware and masks the result.
 */
#include "items/framework/variable_field.h"

#include "platform/firmware_variable.h"

uint32_t ReadVariableField(VariableName variable, VariableField field)
{
    const FirmwareVariable &named = VariableOf(variable);
    return MaskToFieldSize(GetFirmwareVariable(named.name, named.guid, field.offset, field.size), field.size);
}
