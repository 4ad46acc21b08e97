// Super I/O access: the chip's configuration space behind the index/data
// ports 0x2E/0x2F (its hardware monitor is chips/super_io_hwm.h). Every
// configuration-space operation is one or two complete cycles (entry key
// twice, device select, register, data, exit key), held by a scoped cycle
// so that no path leaves the chip in configuration mode. All traffic is
// byte-wide; none of it can fail.
#ifndef CHIPS_SUPER_IO_H
#define CHIPS_SUPER_IO_H

#include <stdint.h>

#include "chips/register_io.h"
#include "chips/registers.h"
#include "platform/global_lock.h"
#include "platform/register_field.h"

namespace sio {
inline constexpr uint8_t kEntryKey = 0x87; // written twice to the index port
inline constexpr uint8_t kExitKey = 0xAA;
inline constexpr uint8_t kDeviceSelect = 0x07;
inline constexpr uint8_t kActivation = 0x30;

// The fan-control bit: cleared while a fan control unit is reprogrammed.
inline constexpr uint8_t kFanControlDevice = 0x07;
inline constexpr uint8_t kFanControlRegister = 0x28;
inline constexpr BitField kFanControl{.lsb = 4, .width = 1};
} // namespace sio

// An index port and a data port in front of a register file, reached
// through an I/O object.
struct IndirectPort {
    PortRegister index;
    PortRegister data;

    void SelectRegister(uint8_t reg, RegisterIo &io = Hwacc()) const { index.Write(reg, io); }
    uint8_t ReadData(RegisterIo &io = Hwacc()) const { return data.Read(io); }
    void WriteData(uint8_t value, RegisterIo &io = Hwacc()) const { data.Write(value, io); }
    uint8_t Read(uint8_t reg, RegisterIo &io = Hwacc()) const
    {
        SelectRegister(reg, io);
        return ReadData(io);
    }
    void Write(uint8_t reg, uint8_t value, RegisterIo &io = Hwacc()) const
    {
        SelectRegister(reg, io);
        WriteData(value, io);
    }
};

inline constexpr IndirectPort kSioConfigPorts{{0x2E}, {0x2F}};

void EnterSioConfig(RegisterIo &io = Hwacc());
void ExitSioConfig(RegisterIo &io = Hwacc());
void SelectSioDevice(uint8_t device, RegisterIo &io = Hwacc());

// One configuration cycle on one logical device: the chip is in
// configuration mode with the device selected from construction to
// destruction, and the exit key is written on every path out.
class SioConfigCycle {
public:
    explicit SioConfigCycle(uint8_t device, RegisterIo &io = Hwacc());
    ~SioConfigCycle();
    SioConfigCycle(const SioConfigCycle &) = delete;
    SioConfigCycle &operator=(const SioConfigCycle &) = delete;

    uint8_t Read(uint8_t reg) const;
    void Write(uint8_t reg, uint8_t value) const;
    // The read-modify-write of every chip: the bits of mask take those of
    // bits, the others keep what the register held; the index is written
    // once.
    void UpdateBits(uint8_t reg, uint8_t mask, uint8_t bits) const;

private:
    RegisterIo &io_;
};

uint8_t ReadSioReg(uint8_t device, uint8_t reg);
void WriteSioReg(uint8_t device, uint8_t reg, uint8_t value);
void SetSioRegBits(uint8_t device, uint8_t reg, uint8_t mask);
void ClearSioRegBits(uint8_t device, uint8_t reg, uint8_t mask);
// Two cycles: read, then write back with bit := value (a bit of 8 or more
// writes the register back unchanged).
void WriteSioRegBit(uint8_t device, uint8_t reg, uint8_t bit, uint8_t value);
void EnableSioDevice(uint8_t device, uint8_t mask);

// The fan-control bit cleared for the life of the holder and set again on
// every path out. Reprogramming a control unit is a locked sequence, so
// the holder is made only under the held global lock.
class FanControlBracket {
public:
    explicit FanControlBracket(const GlobalLockHolder &lock);
    ~FanControlBracket();
    FanControlBracket(const FanControlBracket &) = delete;
    FanControlBracket &operator=(const FanControlBracket &) = delete;
};

#endif
