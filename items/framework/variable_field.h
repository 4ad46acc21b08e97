// One field of a fixed firmware variable read outside a stored-setting
// item (constructors read limits and feature bits this way): one mailbox
// read each call, no cache, masked to the field's size as stored settings
// are (0 when the mailbox is not available).
#ifndef ITEMS_FRAMEWORK_VARIABLE_FIELD_H
#define ITEMS_FRAMEWORK_VARIABLE_FIELD_H

#include <stdint.h>

#include "items/framework/firmware_variables.h"

// The value masked to a field of size bytes (1 and 2; other sizes unmasked).
constexpr uint32_t MaskToFieldSize(uint32_t value, uint32_t size)
{
    return size == 1 ? value & 0xFF : size == 2 ? value & 0xFFFF : value;
}

uint32_t ReadVariableField(VariableName variable, VariableField field);

// The same field with the mailbox's status (ReadFirmwareVariable): *value,
// masked, only when the firmware answered; and a write of the field.
uint32_t ReadVariableField(VariableName variable, VariableField field, uint32_t *value);
uint32_t WriteVariableField(VariableName variable, VariableField field, uint32_t value);

#endif
