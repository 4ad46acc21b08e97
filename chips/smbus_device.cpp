#include "chips/smbus_device.h"

#include "chips/registers.h"
#include "chips/smbus_controller.h"

bool SmbusDevice::Read(uint8_t reg, uint8_t *value) const
{
    return SmbusTryReadByte(address_, reg, value);
}

bool SmbusDevice::Write(uint8_t reg, uint8_t value) const
{
    return SmbusWriteByte(address_, reg, value) == kStatusSuccess;
}

bool SmbusDevice::UpdateBits(uint8_t reg, uint8_t mask, uint8_t bits) const
{
    uint8_t value = 0;
    if (!Read(reg, &value))
        return false;
    return Write(reg, WithBits(value, mask, bits));
}

bool SmbusDevice::Update(uint8_t reg, BitField field, uint64_t value) const
{
    if (!field.Accepts<uint8_t>(value))
        return false;
    return UpdateBits(reg, uint8_t(field.Mask()), uint8_t(value << field.lsb));
}
