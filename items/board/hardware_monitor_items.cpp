#include "items/board/hardware_monitor_items.h"

#include "chips/super_io_hwm.h"
#include "items/framework/variable_field.h"
#include "platform/global_lock.h"

namespace {

constexpr uint32_t kCpuLimitOffset = 0; // "CpuTempMaxLimit"
constexpr uint32_t kFanMinimum = 200;   // before the variable's lower limit
constexpr uint8_t kHiddenHeader = 2;    // "ZentHwmDeviceStatus": header absent

uint8_t VariableByte(VariableName variable, uint32_t offset)
{
    return uint8_t(ReadVariableField(variable, VariableField{1, offset}));
}

uint8_t WindowByte(uint8_t reg)
{
    return ReadSensorWindow(reg);
}

// Registers whose ADC step is 16 mV; the others have 8 mV.
constexpr uint8_t kSixteenMillivoltRegisters[] = {0x02, 0x03, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x10};

uint32_t PinMillivolts(uint8_t reg, uint8_t raw)
{
    for (uint8_t wide : kSixteenMillivoltRegisters) {
        if (wide == reg)
            return raw * 16u;
    }
    return raw * 8u;
}

} // namespace

int32_t TemperatureFromRaw(uint8_t raw)
{
    if (raw > hwm::kSentinelLow && raw < hwm::kSentinelHigh)
        return hwm::kSentinelTemperature;
    return int32_t(int8_t(raw)) * 10;
}

uint32_t FanSpeedFromCount(uint32_t count)
{
    return count < hwm::kSlowestFanCount ? 0 : count;
}

bool VoltageFromRaw(const SensorRow &row, uint8_t raw, uint32_t *millivolts)
{
    const uint64_t m = PinMillivolts(row.reg, raw);
    const uint64_t upper = row.dividerUpper;
    const uint64_t lower = row.dividerLower;
    if (upper == 0 && lower == 0) {
        *millivolts = uint32_t(m);
        return true;
    }
    if (lower == 0)
        return false;
    // (U + D) x m / D - O x U / D, rounded half up; below the offset reads 0.
    const uint64_t scaled = (upper + lower) * m;
    const uint64_t offset = uint64_t(row.offset) * upper;
    if (scaled <= offset) {
        *millivolts = 0;
        return true;
    }
    const uint64_t difference = scaled - offset;
    uint64_t value = difference / lower;
    const uint64_t rest = difference % lower;
    if (rest != 0 && rest >= lower / 2)
        ++value;
    *millivolts = uint32_t(value);
    return true;
}

C_HWM_TEMPERATURE_ITEM::C_HWM_TEMPERATURE_ITEM(const ItemDescriptor &descriptor, SensorRow row)
    : C_ITEM(descriptor), reg_(row.reg), source_(row.source)
{
}

C_HWM_TEMPERATURE_ITEM::C_HWM_TEMPERATURE_ITEM(const ItemDescriptor &descriptor, SensorRow row,
                                               TemperatureLimitFromVariable)
    : C_HWM_TEMPERATURE_ITEM(descriptor, row)
{
    // The limit in degrees: default at the limit, upper limit 30 degrees
    // above. A limit that would put the upper limit below the minimum (a
    // byte below 5, or 0 without the mailbox) keeps the table's range.
    const uint32_t limit = VariableByte(VariableName::kCpuTempMaxLimit, kCpuLimitOffset);
    const uint32_t upper = 10 * limit + 300;
    if (upper < GetMinimum())
        return;
    SetDefault(10 * limit);
    SetUpperLimit(upper);
    SetCount(upper - GetMinimum() + 1);
}

void C_HWM_TEMPERATURE_ITEM::GetItem(ItemStatus *status)
{
    const GlobalLockHolder lock;
    if (!lock.Owned() || source_ != SensorSource::kWindow)
        return;
    status->value = uint32_t(TemperatureFromRaw(WindowByte(reg_)));
    status->result = ITEM_RESULT_OK;
}

C_HWM_FAN_ITEM::C_HWM_FAN_ITEM(const ItemDescriptor &descriptor, SensorRow row, FanLimitsFromVariables limits)
    : C_ITEM(descriptor), highReg_(row.reg), lowReg_(uint8_t(row.reg + 1)), source_(row.source)
{
    // The lower speed limit byte v: 0 for none, else (v + 1) x 100 rpm. A
    // limit above the upper limit would leave no speed to show: it keeps 200.
    uint32_t minimum = kFanMinimum;
    const uint32_t v = VariableByte(VariableName::kZentBreezeSetupData, limits.lowerSpeedOffset);
    const uint32_t fromVariable = v == 0 ? 0 : (v + 1) * 100;
    if (fromVariable <= descriptor_.upperLimit)
        minimum = fromVariable;
    (void)SetMinimum(int32_t(minimum)); // at most 7200: fits
    if (limits.headerStatusOffset != 0 &&
        VariableByte(VariableName::kZentHwmDeviceStatus, limits.headerStatusOffset) == kHiddenHeader)
        AddFlags(ITEM_FLAG_HIDDEN);
}

void C_HWM_FAN_ITEM::GetItem(ItemStatus *status)
{
    const GlobalLockHolder lock;
    if (!lock.Owned())
        return;
    uint32_t count = 0;
    if (source_ == SensorSource::kWindow) {
        // High byte first; the two reads are not latched together.
        const uint32_t high = WindowByte(highReg_);
        count = high << 8 | WindowByte(lowReg_);
    }
    status->value = FanSpeedFromCount(count);
    status->result = ITEM_RESULT_OK;
}

C_HWM_VOLTAGE_ITEM::C_HWM_VOLTAGE_ITEM(const ItemDescriptor &descriptor, SensorRow row)
    : C_ITEM(descriptor), row_(row)
{
}

void C_HWM_VOLTAGE_ITEM::GetItem(ItemStatus *status)
{
    const GlobalLockHolder lock;
    if (!lock.Owned())
        return;
    uint32_t millivolts = 0;
    if (row_.source != SensorSource::kWindow || !VoltageFromRaw(row_, WindowByte(row_.reg), &millivolts)) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    status->value = millivolts;
    status->result = ITEM_RESULT_OK;
}
