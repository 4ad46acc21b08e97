// Hardware-monitor readings: temperatures, fan speeds and voltages read
// from the Super I/O sensor window under the ACPI global lock, each from
// its row of the sensor table. Nothing is cached; a set is unsupported.
#ifndef ITEMS_BOARD_HARDWARE_MONITOR_ITEMS_H
#define ITEMS_BOARD_HARDWARE_MONITOR_ITEMS_H

#include <stdint.h>

#include "items/board/sensor_table.h"
#include "items/framework/item_model.h"

namespace hwm {
inline constexpr uint8_t kSentinelLow = 0xC0; // raw bytes strictly between read as the sentinel
inline constexpr uint8_t kSentinelHigh = 0xC8;
inline constexpr int32_t kSentinelTemperature = -3000; // -300.0 degrees C
inline constexpr uint32_t kSlowestFanCount = 165;      // counts below read as 0 rpm
} // namespace hwm

// The descriptor adjustments a reading takes from firmware variables at
// construction; the offsets are of single bytes.
struct TemperatureLimitFromVariable {}; // "CpuTempMaxLimit" byte 0 sets default and upper limit

struct FanLimitsFromVariables {
    uint32_t lowerSpeedOffset;   // in "ZentBreezeSetupData"
    uint32_t headerStatusOffset; // in "ZentHwmDeviceStatus"; 0: none
};

// The raw readings' conversions, shared by the items and their tests.
int32_t TemperatureFromRaw(uint8_t raw);
uint32_t FanSpeedFromCount(uint32_t count);
// Millivolts from the window byte of a voltage row; false for a row whose
// divider cannot be applied (a lower value of 0 under a non-zero upper).
bool VoltageFromRaw(const SensorRow &row, uint8_t raw, uint32_t *millivolts);

// Each reading takes its row of the sensor table as a class argument.
class C_HWM_TEMPERATURE_ITEM : public C_ITEM {
public:
    C_HWM_TEMPERATURE_ITEM(const ItemDescriptor &descriptor, SensorRow row);
    C_HWM_TEMPERATURE_ITEM(const ItemDescriptor &descriptor, SensorRow row, TemperatureLimitFromVariable);
    void GetItem(ItemStatus *status) override;

private:
    uint8_t reg_;
    SensorSource source_;
};

class C_HWM_FAN_ITEM : public C_ITEM {
public:
    C_HWM_FAN_ITEM(const ItemDescriptor &descriptor, SensorRow row, FanLimitsFromVariables limits);
    void GetItem(ItemStatus *status) override;

private:
    uint8_t highReg_;
    uint8_t lowReg_;
    SensorSource source_;
};

class C_HWM_VOLTAGE_ITEM : public C_ITEM {
public:
    C_HWM_VOLTAGE_ITEM(const ItemDescriptor &descriptor, SensorRow row);
    void GetItem(ItemStatus *status) override;

private:
    SensorRow row_;
};

#endif
