#include "items/power/package_power_items.h"

#include "include/kernel32.h"
#include "chips/msr.h"
#include "items/framework/item_calls.h"
#include "items/power/package_power_limits.h"
#include "platform/trace.h"

namespace {

constexpr uint32_t kFirstSampleMs = 1000;
constexpr uint64_t kTenthsPerUnit = 10;
constexpr uint64_t kMillisecondsPerSecond = 1000;

// "PPT Limit[W]": whole watts up to the 15-bit field.
constexpr uint32_t kLimitCount = 0xFFF / 1 + 1;
// "PPT Value[W]": tenths of a watt.
constexpr uint32_t kValueStep = 100;
// Both ends count: 0, 100 and so on up to 4095000 makes 40951 values.
constexpr uint32_t kValueCount = 4095000 / kValueStep + 1;

uint8_t LowByte(uint32_t value)
{
    return uint8_t(value & 0xFF);
}

// Cut to 32 bits so that the difference of two samples stays correct when the counter wraps.
uint32_t EnergyCounter()
{
    return uint32_t(msr::kEnergyCounter.Get(ReadMsr(msr::kPackageEnergyStatus)));
}

} // namespace

C_PPT_ITEM::C_PPT_ITEM(const ItemDescriptor &descriptor, PptRole role) : C_ITEM(descriptor), role_(role)
{
    CtdpPowerLimit1 = GetOtherItem<ItemKey::kCtdpPowerLimit1>().value;
    Trace("CtdpPowerLimit1:%d\n", CtdpPowerLimit1);
    CtdpPowerLimit2 = GetOtherItem<ItemKey::kCtdpPowerLimit2>().value;
    Trace("CtdpPowerLimit2:%d\n", CtdpPowerLimit2);
    const uint32_t generation = GetOtherItem<ItemKey::kCpuGeneration>().value;
    Trace("CpuGeneration:%d\n", generation);
    const uint32_t cores = GetOtherItem<ItemKey::kNumberOfSupportedCores>().value;
    Trace("NumberOfSupportedCores:%d\n", cores);
    const uint32_t atomCores = GetOtherItem<ItemKey::kNumberOfSupportedAtomCores>().value;
    Trace("NumberOfSupportedAtomCores:%d\n", atomCores);
    // Leaves CtdpOptimizeValue at 0 for a processor without a table row, which the code below
    // takes as no power-saving limit.
    GetCtdpOptimizeValue(generation, cores, atomCores, &CtdpOptimizeValue);
    Trace("GetCtdpOptimizeValue:%d\n", CtdpOptimizeValue);
    const uint32_t mode = GetOtherItem<ItemKey::kPowerSavingMode>().value;
    Trace("PowerSavingMode:%d\n", mode);
    PowerSavingMode = LowByte(mode);
    // A limit the firmware setup fixes leaves no room for the power-saving mode.
    if (GetOtherItem<ItemKey::kPowerLimit1Override>().value != 0 ||
        GetOtherItem<ItemKey::kPowerLimit2Override>().value != 0) {
        PowerSavingMode = 0;
        SetOtherItem<ItemKey::kPowerSavingMode>(0, OPERATION_STORE);
    }
    // Mode 1 is put in force again at load; other modes leave the processor's limits as found.
    if (PowerSavingMode == 1 && CtdpOptimizeValue != 0)
        SetPackagePowerLimits(&CtdpOptimizeValue, &CtdpOptimizeValue);
    if (role == PptRole::kLimit) {
        SetMinimum(0);
        SetStep(1);
        SetCount(kLimitCount);
    } else if (role == PptRole::kValue) {
        SetMinimum(0);
        SetStep(kValueStep);
        SetCount(kValueCount);
    }
}

void C_PPT_ITEM::GetItem(ItemStatus *status)
{
    switch (role_) {
    case PptRole::kControl:
        status->value = PowerSavingMode;
        break;
    case PptRole::kLimit: {
        uint32_t powerLimit1 = 0;
        uint32_t powerLimit2 = 0;
        GetPackagePowerLimits(&powerLimit1, &powerLimit2);
        status->value = powerLimit2;
        Trace("Get item PL2[W]:%d\n", powerLimit2);
        break;
    }
    case PptRole::kValue:
        GetPackagePower(status);
        return;
    case PptRole::kPowerSavingFlag:
        GetPowerSavingFlag(status);
        break;
    }
    status->result = ITEM_RESULT_OK;
}

void C_PPT_ITEM::GetPackagePower(ItemStatus *status)
{
    status->result = ITEM_RESULT_OK;
    uint32_t delay = 0;
    uint32_t energy = 0;
    if (PrevData != 0 && PrevCount != 0) {
        Trace("PrevData:%d\n", uint32_t(PrevData));
        Trace("PrevCount:%d\n", PrevCount);
        const uint32_t data = EnergyCounter();
        Trace("Data:%d\n", data);
        const uint32_t now = GetTickCount();
        Trace("TickCount:%d\n", now);
        delay = now - PrevCount;
        Trace("DelayTime:%d\n", delay);
        if (delay == 0) {
            status->value = LastValue;
            return;
        }
        energy = data - uint32_t(PrevData); // the counter wraps at 2^32
        Trace("EnergyInterval:%d\n", energy);
        PrevCount = now;
        PrevData = data;
    } else {
        delay = kFirstSampleMs;
        const uint32_t first = EnergyCounter();
        Trace("MsrValue1:%d\n", first);
        Sleep(kFirstSampleMs);
        const uint32_t second = EnergyCounter();
        Trace("MsrValue2:%d\n", second);
        PrevCount = GetTickCount();
        PrevData = second;
        energy = second - first;
        Trace("EnergyInterval:%d\n", energy);
    }
    const uint32_t unitsPerJoule =
        UnitsPerJoule(uint32_t(msr::kEnergyUnit.Get(ReadMsr(msr::kPackagePowerUnit))));
    if (unitsPerJoule == 0) {
        status->value = 0;
        return;
    }
    Trace("PowerUnit:%d\n", unitsPerJoule);
    // 64-bit: ten times a 32-bit energy interval does not fit 32 bits. The
    // power divides once, at the end, so that a short interval keeps the
    // fractions of a tenth of a joule.
    const uint64_t energyTenths = uint64_t{energy} * kTenthsPerUnit;
    Trace("EnergyInterval2:%d\n", uint32_t(energyTenths));
    Trace("EnergyInterval3:%d\n", uint32_t(energyTenths / unitsPerJoule));
    const uint64_t power = energyTenths * kMillisecondsPerSecond / (uint64_t{unitsPerJoule} * delay);
    // EnergyInterval3 is the tenths of a joule cut to a whole number; the
    // power is not taken from it (10 ms at 45 W would read 40 W, not 45 W).
    Trace("EnergyInterval2 x 1000 / (PowerUnit x DelayTime), one division:%d\n", uint32_t(power));
    status->value = uint32_t(power);
    Trace("Get item PPT Value[W]:%d\n", status->value);
    LastValue = status->value;
}

void C_PPT_ITEM::GetPowerSavingFlag(ItemStatus *status)
{
    uint32_t powerLimit1 = 0;
    uint32_t powerLimit2 = 0;
    GetPackagePowerLimits(&powerLimit1, &powerLimit2);
    Trace("PP1[W]:%d\n", powerLimit1);
    Trace("PP2[W]:%d\n", powerLimit2);
    const bool fixed1 = GetOtherItem<ItemKey::kPowerLimit1Override>().value != 0;
    const bool fixed2 = GetOtherItem<ItemKey::kPowerLimit2Override>().value != 0;
    // Each limit is judged on its own, and one fixed by the setup can match only the power-saving
    // value. With 70 W power-saving and 125 W configured as PL1, a reading of 70 or 125 passes and
    // 100 does not. The flag needs both limits to pass.
    const bool first = powerLimit1 == CtdpOptimizeValue || (!fixed1 && powerLimit1 == CtdpPowerLimit1);
    const bool second = powerLimit2 == CtdpOptimizeValue || (!fixed2 && powerLimit2 == CtdpPowerLimit2);
    status->value = first && second ? 1 : 0;
}

// The kValue and kPowerSavingFlag roles ignore a set but still answer OK.
void C_PPT_ITEM::SetItem(ItemStatus *status)
{
    status->result = ITEM_RESULT_OK;
    if (role_ == PptRole::kControl)
        SetPowerSavingMode(status);
    else if (role_ == PptRole::kLimit)
        SetLimits(status);
}

void C_PPT_ITEM::SetPowerSavingMode(ItemStatus *status)
{
    PowerSavingMode = LowByte(status->value);
    // The mode is applied even when its store fails; the set says so.
    if (SetOtherItem<ItemKey::kPowerSavingMode>(PowerSavingMode, OPERATION_STORE).result ==
        ITEM_RESULT_FAILED)
        status->result = ITEM_RESULT_FAILED;
    ItemStatus limit{};
    limit.operation = status->operation;
    if (PowerSavingMode == 0) {
        limit.value = 0;
    } else if (PowerSavingMode == 1 && CtdpOptimizeValue != 0) {
        limit.value = CtdpOptimizeValue;
    } else {
        return;
    }
    if (C_ITEM *item = ItemSlot<ItemKey::kPptLimit>)
        item->SetItem(&limit);
    if (limit.result == ITEM_RESULT_FAILED)
        status->result = ITEM_RESULT_FAILED;
}

void C_PPT_ITEM::SetLimits(ItemStatus *status)
{
    // One wattage goes to both limits: 125 asks for 125 W as PL1 and PL2, while 0 puts back the
    // configured pair, whose two values may differ.
    const bool taken = status->value == 0 ? SetPackagePowerLimits(&CtdpPowerLimit1, &CtdpPowerLimit2)
                                          : SetPackagePowerLimits(&status->value, &status->value);
    if (!taken)
        status->result = ITEM_RESULT_FAILED;
}
