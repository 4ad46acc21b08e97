// Voltages produced outside the processor: the core and graphics outputs
// of the voltage regulator controller (VID or offset operation, decided
// once at load from its mode register), the auxiliary rails of the two
// board regulators (a signed-magnitude step from a centre index) and the
// chipset rail chosen by two PCH GPIO pads. Each talks to its device at
// the moment of the call; values outside an item's range are refused.
#ifndef ITEMS_CPU_REGULATOR_VOLTAGE_ITEMS_H
#define ITEMS_CPU_REGULATOR_VOLTAGE_ITEMS_H

#include <stdint.h>

#include "items/framework/nvram_item.h"
#include "chips/regulator_registers.h"
#include "chips/smbus_device.h"

// One output of the regulator controller and its trace tags.
struct VrmRail {
    regulator::RailRegisters registers;
    bool graphics;           // not offered when device 0:2.0 is not Intel's
    const char *getTrace;    // "velaD1+ dOutValue  : 0x%x\n"
    const char *vidTrace;    // "velaC1+ nVolIndex  : 0x%x\n"
    const char *offsetTrace; // "velaC2+ nVolIndex  : 0x%x\n"
};

class C_VRM_VOLTAGE_ITEM : public C_OCMR_ITEM {
public:
    C_VRM_VOLTAGE_ITEM(const ItemDescriptor &descriptor, VariableField field, const VrmRail *rail);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;

private:
    bool VidMode() const { return regulator::kVidMode.IsSet(ModeValue1); }
    [[nodiscard]] bool SetVid(uint32_t index) const;
    [[nodiscard]] bool SetOffset(uint32_t index) const;

    const VrmRail *rail_;
    uint8_t _smb_mod_cmd1;
    uint8_t _smb_mod_cmd2;
    uint8_t valueRegister_;
    uint32_t vidBase_ = 0;
    uint32_t dID;
    // As read at construction; never refreshed.
    uint8_t ModeValue1 = 0;
    uint8_t ModeValue2 = 0;
};

// A rail of an auxiliary regulator (7-bit address, register): the register
// holds the step from the centre index, bit 7 set for below it.
struct MiscRail {
    uint8_t address;
    uint8_t reg;
};

class C_MISC_VOLTAGE : public C_OCMR_ITEM {
public:
    C_MISC_VOLTAGE(const ItemDescriptor &descriptor, VariableField field, MiscRail rail);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;

private:
    SmbusDevice device_;
    uint8_t reg_;
    uint32_t centre_;
};

// Bit 0 of the value drives pad 0x08110015, bit 1 pad 0x080E0007: a set
// bit makes the pad an output driven high, a clear bit an input.
class C_GPIO_VOLTAGE_ITEM : public C_OCMR_ITEM {
public:
    using C_OCMR_ITEM::C_OCMR_ITEM;
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;
};

#endif
