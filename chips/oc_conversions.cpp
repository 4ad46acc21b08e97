#include "chips/oc_conversions.h"

namespace {

constexpr uint32_t kUnitsPerVolt = 1024;
constexpr uint32_t kMillivoltsPerVolt = 1000;
constexpr uint32_t kTargetFieldMax = 0xFFF;
constexpr uint32_t kOffsetFieldMax = 0x3FF; // +1023 units
constexpr uint32_t kOffsetFieldMin = 0x400; // -1024 units, as a magnitude
constexpr uint32_t kOffsetSign = 0x400;
constexpr uint32_t kOffsetFieldMask = 0x7FF;

// Rounded to the nearest unit, in 64 bits so that no input overflows.
uint64_t MillivoltsToUnits(uint32_t millivolts)
{
    return (uint64_t{millivolts} * kUnitsPerVolt + kMillivoltsPerVolt / 2) / kMillivoltsPerVolt;
}

uint32_t UnitsToMillivolts(uint32_t units)
{
    return (units * kMillivoltsPerVolt + kUnitsPerVolt / 2) / kUnitsPerVolt;
}

} // namespace

bool VoltageTargetToField(uint32_t millivolts, uint32_t *field)
{
    const uint64_t units = MillivoltsToUnits(millivolts);
    if (units > kTargetFieldMax)
        return false;
    *field = uint32_t(units);
    return true;
}

uint32_t VoltageTargetFromField(uint32_t field)
{
    return UnitsToMillivolts(field & kTargetFieldMax);
}

bool VoltageOffsetToField(int32_t millivolts, uint32_t *field)
{
    const bool negative = millivolts < 0;
    const uint32_t magnitude = negative ? 0u - uint32_t(millivolts) : uint32_t(millivolts);
    const uint64_t units = MillivoltsToUnits(magnitude);
    if (units > (negative ? kOffsetFieldMin : kOffsetFieldMax))
        return false;
    *field = (negative ? 0u - uint32_t(units) : uint32_t(units)) & kOffsetFieldMask;
    return true;
}

int32_t VoltageOffsetFromField(uint32_t field)
{
    field &= kOffsetFieldMask;
    const bool negative = (field & kOffsetSign) != 0;
    const uint32_t magnitude = negative ? (kOffsetFieldMask + 1) - field : field;
    const int32_t millivolts = int32_t(UnitsToMillivolts(magnitude));
    return negative ? -millivolts : millivolts;
}

bool PackVfSettings(const VfSettings &settings, uint32_t *word)
{
    uint32_t target = 0;
    uint32_t offset = 0;
    if (!VoltageTargetToField(settings.VoltageTarget, &target) ||
        !VoltageOffsetToField(settings.VoltageOffset, &offset))
        return false;
    uint32_t packed = 0;
    if (!vf::kMaxOcRatio.Set(&packed, settings.MaxOcRatio) || !vf::kVoltageTarget.Set(&packed, target) ||
        !vf::kVoltageTargetMode.Set(&packed, settings.VoltageTargetMode) ||
        !vf::kVoltageOffset.Set(&packed, offset))
        return false;
    *word = packed;
    return true;
}

VfSettings UnpackVfSettings(uint32_t word)
{
    return {
        .MaxOcRatio = uint8_t(vf::kMaxOcRatio.Get(word)),
        .VoltageTargetMode = uint8_t(vf::kVoltageTargetMode.Get(word)),
        .VoltageTarget = uint16_t(VoltageTargetFromField(uint32_t(vf::kVoltageTarget.Get(word)))),
        .VoltageOffset = int16_t(VoltageOffsetFromField(uint32_t(vf::kVoltageOffset.Get(word)))),
    };
}

bool RatioFromIndex(uint32_t index, uint32_t minimum, uint32_t count, uint32_t maxRatio, uint32_t *ratio)
{
    // Ratio 0 is no ratio: staged, it would mean "nothing to apply".
    if (index >= count || minimum > maxRatio || index > maxRatio - minimum || minimum + index == 0)
        return false;
    *ratio = minimum + index;
    return true;
}

uint32_t IndexFromRatio(uint32_t ratio, uint32_t minimum)
{
    return ratio > minimum ? ratio - minimum : 0;
}

uint32_t RatioCount(uint32_t highest, uint32_t minimum)
{
    return highest > minimum ? highest - minimum + 1 : 1;
}

bool BaseClockFromIndex(uint32_t index, uint32_t *khz)
{
    if (index >= kBaseClockCount)
        return false;
    *khz = kBaseClockMinimumKhz + index * kBaseClockStepKhz;
    return true;
}

uint32_t BaseClockIndex(uint32_t khz)
{
    if (khz < kBaseClockMinimumKhz)
        return 0;
    const uint32_t index = (khz - kBaseClockMinimumKhz) / kBaseClockStepKhz;
    return index < kBaseClockCount ? index : kBaseClockCount - 1;
}
