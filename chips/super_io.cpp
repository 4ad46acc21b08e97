#include "chips/super_io.h"

#include "chips/registers.h"

void EnterSioConfig(RegisterIo &io)
{
    kSioConfigPorts.SelectRegister(sio::kEntryKey, io);
    kSioConfigPorts.SelectRegister(sio::kEntryKey, io);
}

void ExitSioConfig(RegisterIo &io)
{
    kSioConfigPorts.SelectRegister(sio::kExitKey, io);
}

void SelectSioDevice(uint8_t device, RegisterIo &io)
{
    kSioConfigPorts.Write(sio::kDeviceSelect, device, io);
}

SioConfigCycle::SioConfigCycle(uint8_t device, RegisterIo &io) : io_(io)
{
    EnterSioConfig(io_);
    SelectSioDevice(device, io_);
}

SioConfigCycle::~SioConfigCycle()
{
    ExitSioConfig(io_);
}

uint8_t SioConfigCycle::Read(uint8_t reg) const
{
    return kSioConfigPorts.Read(reg, io_);
}

void SioConfigCycle::Write(uint8_t reg, uint8_t value) const
{
    kSioConfigPorts.Write(reg, value, io_);
}

void SioConfigCycle::UpdateBits(uint8_t reg, uint8_t mask, uint8_t bits) const
{
    kSioConfigPorts.SelectRegister(reg, io_);
    const uint8_t value = kSioConfigPorts.ReadData(io_);
    kSioConfigPorts.WriteData(WithBits(value, mask, bits), io_);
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
    SioConfigCycle(device).UpdateBits(reg, mask, mask);
}

void ClearSioRegBits(uint8_t device, uint8_t reg, uint8_t mask)
{
    SioConfigCycle(device).UpdateBits(reg, mask, 0);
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

FanControlBracket::FanControlBracket(const GlobalLockHolder &)
{
    ClearSioRegBits(sio::kFanControlDevice, sio::kFanControlRegister, uint8_t(sio::kFanControl.Mask()));
}

FanControlBracket::~FanControlBracket()
{
    SetSioRegBits(sio::kFanControlDevice, sio::kFanControlRegister, uint8_t(sio::kFanControl.Mask()));
}
