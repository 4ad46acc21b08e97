#include "items/framework/variable_field.h"

#include "platform/firmware_variable.h"
#include "platform/hardware_status.h"

uint32_t ReadVariableField(VariableName variable, VariableField field)
{
    const FirmwareVariable &named = VariableOf(variable);
    return MaskToFieldSize(GetFirmwareVariable(named.name, named.guid, field.offset, field.size), field.size);
}

uint32_t ReadVariableField(VariableName variable, VariableField field, uint32_t *value)
{
    const FirmwareVariable &named = VariableOf(variable);
    uint32_t read = 0;
    const uint32_t status = ReadFirmwareVariable(named.name, named.guid, field.offset, field.size, &read);
    if (status == kStatusSuccess)
        *value = MaskToFieldSize(read, field.size);
    return status;
}

uint32_t WriteVariableField(VariableName variable, VariableField field, uint32_t value)
{
    const FirmwareVariable &named = VariableOf(variable);
    return WriteFirmwareVariable(named.name, named.guid, field.offset, field.size, value);
}
