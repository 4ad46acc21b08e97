#include "items/power/package_power_limits.h"

#include "chips/msr.h"
#include "platform/trace.h"

namespace {

constexpr uint32_t kMaximumPowerExponent = 7;   // units per watt kept in 8 bits
constexpr uint32_t kMaximumEnergyExponent = 15; // units per joule kept in 16 bits
constexpr uint32_t kNoMaximum = 0x7FFF;         // the 15-bit field's top, when 0x614 reports none

// A row applies when the bins and both core counts match exactly: 7 bins with 8 and 8 cores give
// 80 W.
struct CtdpOptimizeRow {
    uint32_t overclockingBins;
    uint8_t performanceCores;
    uint8_t efficientCores;
    uint32_t watts;
};

constexpr CtdpOptimizeRow kCtdpOptimizeTable[] = {
    {7, 8, 16, 70},
    {7, 8, 8, 80},
    {7, 6, 8, 70},
};

constexpr bool HasPowerSavingTable(uint32_t generation)
{
    return generation == 1 || generation == 2;
}

} // namespace

uint32_t UnitsPerWatt(uint32_t powerUnitExponent)
{
    // Exponent 3 gives 8 units per watt. A result of 0 signals an unusable unit and must be tested
    // before dividing by it.
    return powerUnitExponent >= 1 && powerUnitExponent <= kMaximumPowerExponent ? 1u << powerUnitExponent : 0;
}

uint32_t UnitsPerJoule(uint32_t energyUnitExponent)
{
    return energyUnitExponent >= 1 && energyUnitExponent <= kMaximumEnergyExponent ? 1u << energyUnitExponent
                                                                                   : 0;
}

uint32_t ClampedPowerUnits(uint64_t watts, uint32_t unitsPerWatt, uint32_t minimum, uint32_t maximum)
{
    const uint64_t cap = maximum != 0 ? maximum : kNoMaximum;
    // In 64 bits a 32-bit wattage times at most 128 units cannot wrap before the cap: 5000 W at 8
    // units per watt is 40000, cut to 32767 when no maximum is reported.
    uint64_t units = watts * unitsPerWatt;
    if (units > cap)
        units = cap;
    // Applied last, so the minimum wins over a smaller cap.
    if (units < minimum)
        units = minimum;
    return uint32_t(units);
}

void GetPackagePowerLimits(uint32_t *powerLimit1, uint32_t *powerLimit2)
{
    const uint32_t exponent = uint32_t(msr::kPowerUnit.Get(ReadMsr(msr::kPackagePowerUnit)));
    const uint32_t unitsPerWatt = UnitsPerWatt(exponent);
    Trace("PowerUnit1:%d\n", exponent);
    Trace("PowerUnit2:%d\n", unitsPerWatt);
    // Returns before the divisions below, which would otherwise divide by zero.
    if (unitsPerWatt == 0) {
        *powerLimit1 = 0;
        *powerLimit2 = 0;
        return;
    }
    const uint64_t limits = ReadMsr(msr::kPackagePowerLimit);
    // The division drops fractions: 1001 units at 8 per watt read as 125 W.
    const uint32_t raw1 = uint32_t(msr::kPowerLimit1.Get(limits));
    Trace("PowerLimitInteger1:%d\n", raw1);
    *powerLimit1 = raw1 / unitsPerWatt;
    Trace("PowerLimitInteger2:%d\n", *powerLimit1);
    const uint32_t raw2 = uint32_t(msr::kPowerLimit2.Get(limits));
    Trace("PowerLimitInteger3:%d\n", raw2);
    *powerLimit2 = raw2 / unitsPerWatt;
    Trace("PowerLimitInteger4:%d\n", *powerLimit2);
}

bool SetPackagePowerLimits(const uint32_t *powerLimit1, const uint32_t *powerLimit2)
{
    const uint64_t info = ReadMsr(msr::kPackagePowerInfo);
    const uint32_t minimum = uint32_t(msr::kMinimumPower.Get(info));
    const uint32_t maximum = uint32_t(msr::kMaximumPower.Get(info));
    const uint32_t exponent = uint32_t(msr::kPowerUnit.Get(ReadMsr(msr::kPackagePowerUnit)));
    // Without a power unit no wattage converts: nothing is written.
    const uint32_t unitsPerWatt = UnitsPerWatt(exponent);
    if (unitsPerWatt == 0)
        return false;
    uint64_t limits = ReadMsr(msr::kPackagePowerLimit);
    if (!msr::kPowerLimit1.Set(&limits, ClampedPowerUnits(*powerLimit1, unitsPerWatt, minimum, maximum)) ||
        !msr::kPowerLimit1Enable.Set(&limits, 1) ||
        !msr::kPowerLimit2.Set(&limits, ClampedPowerUnits(*powerLimit2, unitsPerWatt, minimum, maximum)) ||
        !msr::kPowerLimit2Enable.Set(&limits, 1))
        return false;
    WriteMsr(msr::kPackagePowerLimit, limits);
    // A register the firmware locked ignores the write without a word.
    return ReadMsr(msr::kPackagePowerLimit) == limits;
}

void GetCtdpOptimizeValue(uint32_t generation, uint32_t cores, uint32_t atomCores, uint32_t *out)
{
    const uint32_t bins = uint32_t(msr::kOverclockingBins.Get(ReadMsr(msr::kFlexRatio)));
    if (!HasPowerSavingTable(generation))
        return;
    for (const CtdpOptimizeRow &row : kCtdpOptimizeTable) {
        if (row.overclockingBins == bins && row.performanceCores == cores &&
            row.efficientCores == atomCores) {
            *out = row.watts;
            return;
        }
    }
}
