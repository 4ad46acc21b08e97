#include "chips/super_io.h"

#include "platform/hardware_access.h"

void IndirectPort::SelectRegister(uint8_t reg) const
{
    WritePortByte(index, reg);
}

uint8_t IndirectPort::ReadData() const
{
    return ReadPortByte(data);
}

void IndirectPort::WriteData(uint8_t value) const
{
    WritePortByte(data, value);
}

uint8_t IndirectPort::Read(uint8_t reg) const
{
    SelectRegister(reg);
    return ReadData();
}

void IndirectPort::Write(uint8_t reg, uint8_t value) const
{
    SelectRegister(reg);
    WriteData(value);
}

void EnterSioConfig()
{
    kSioConfigPorts.SelectRegister(sio::kEntryKey);
    kSioConfigPorts.SelectRegister(sio::kEntryKey);
}

void ExitSioConfig()
{
    kSioConfigPorts.SelectRegister(sio::kExitKey);
}

void SelectSioDevice(uint8_t device)
{
    kSioConfigPorts.Write(sio::kDeviceSelect, device);
}

SioConfigCycle::SioConfigCycle(uint8_t device)
{
    EnterSioConfig();
    SelectSioDevice(device);
}

SioConfigCycle::~SioConfigCycle()
{
    ExitSioConfig();
}

uint8_t SioConfigCycle::Read(uint8_t reg) const
{
    return kSioConfigPorts.Read(reg);
}

void SioConfigCycle::Write(uint8_t reg, uint8_t value) const
{
    kSioConfigPorts.Write(reg, value);
}

void SioConfigCycle::Update(uint8_t reg, uint8_t clear, uint8_t set) const
{
    kSioConfigPorts.SelectRegister(reg);
    const uint8_t value = kSioConfigPorts.ReadData();
    kSioConfigPorts.WriteData(uint8_t((value & ~clear) | set));
}

uint8_t ReadSioReg(uint8_t device, uint8_t reg)
{
    return SioConfigCycle(device).Read(reg);
}

void WriteSioReg(uint8_t device, uint8_t reg, uint8_t value)
{
    SioConfigCycle(device).Write(reg, value);
}

void SetSioRegBits(uint8_t device, uint8_t reg, uint8_t mask)
{
    SioConfigCycle(device).Update(reg, 0, mask);
}

void ClearSioRegBits(uint8_t device, uint8_t reg, uint8_t mask)
{
    SioConfigCycle(device).Update(reg, mask, 0);
}

void WriteSioRegBit(uint8_t device, uint8_t reg, uint8_t bit, uint8_t value)
{
    uint8_t current = ReadSioReg(device, reg);
    // A bit past the register, or a value other than 0 or 1, leaves it as read.
    if (bit < 8)
        (void)BitField{bit, 1}.Set(&current, value);
    WriteSioReg(device, reg, current);
}

void EnableSioDevice(uint8_t device, uint8_t mask)
{
    WriteSioReg(device, sio::kActivation, uint8_t(ReadSioReg(device, sio::kActivation) | mask));
}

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

void UpdateHwmReg(uint8_t bank, uint8_t reg, uint8_t keep, uint8_t set)
{
    WriteHwmReg(bank, reg, uint8_t((ReadHwmReg(bank, reg) & keep) | set));
}

FanControlBracket::FanControlBracket(const GlobalLockHolder &)
{
    ClearSioRegBits(sio::kFanControlDevice, sio::kFanControlRegister, sio::kFanControlBit);
}

FanControlBracket::~FanControlBracket()
{
    SetSioRegBits(sio::kFanControlDevice, sio::kFanControlRegister, sio::kFanControlBit);
}
