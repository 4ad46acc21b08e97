#include "items/framework/nvram_item.h"

#include "items/framework/variable_field.h"

C_NVRAM_ITEM::C_NVRAM_ITEM(const ItemDescriptor &descriptor, const char16_t *name, const Guid &guid,
                           uint32_t fieldSize, uint32_t fieldOffset)
    : C_CACHED_ITEM(descriptor), guid_(&guid), name_(name), fieldOffset_(fieldOffset), fieldSize_(fieldSize)
{
}

// A masked 2-byte field is at most 0xFFFF, so it never equals kEmpty.
void C_NVRAM_ITEM::ReadValue(uint32_t *value)
{
    *value = MaskToFieldSize(GetFirmwareVariable(name_, *guid_, fieldOffset_, fieldSize_), fieldSize_);
}

uint32_t C_NVRAM_ITEM::WriteValue(uint32_t value)
{
    return WriteFirmwareVariable(name_, *guid_, fieldOffset_, fieldSize_, value);
}
