#include "chips/smbus_device.h"

#include "chips/smbus_controller.h"

bool SmbusDevice::Read(uint8_t reg, uint8_t *value) const
{
    return SmbusTryReadByte(address_, reg, value);
}

uint8_t SmbusDevice::ReadOrZero(uint8_t reg) const
{
    return SmbusReadByte(address_, reg);
}

bool SmbusDevice::Write(uint8_t reg, uint8_t value) const
{
    return SmbusWriteByte(address_, reg, value) == kStatusSuccess;
}

bool SmbusDevice::Update(uint8_t reg, uint8_t keep, uint8_t set) const
{
    uint8_t value = 0;
    if (!Read(reg, &value))
        return false;
    return Write(reg, uint8_t((value & keep) | set));
}
