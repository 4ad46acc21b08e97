#include "chips/super_io_hwm.h"

#include "chips/registers.h"

void SelectHwmBank(uint8_t bank)
{
    uint8_t value = kHwmPorts.Read(sio::kBankSelect);
    (void)sio::kBank.Set(&value, bank & sio::kBank.Max());
    kHwmPorts.Write(sio::kBankSelect, value);
}

uint8_t ReadHwmReg(uint8_t bank, uint8_t reg)
{
    SelectHwmBank(bank);
    return kHwmPorts.Read(reg);
}

void WriteHwmReg(uint8_t bank, uint8_t reg, uint8_t value)
{
    SelectHwmBank(bank);
    kHwmPorts.Write(reg, value);
}

bool UpdateHwmReg(uint8_t bank, uint8_t reg, BitField field, uint8_t value)
{
    if (!field.Accepts<uint8_t>(value))
        return false;
    const uint8_t current = ReadHwmReg(bank, reg);
    WriteHwmReg(bank, reg, WithBits(current, uint8_t(field.Mask()), uint8_t(value << field.lsb)));
    return true;
}

uint8_t ReadSensorWindow(uint8_t reg, RegisterIo &io)
{
    return PortRegister{uint16_t(sio::kSensorWindow + reg)}.Read(io);
}
