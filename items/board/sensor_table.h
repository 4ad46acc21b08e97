// The board's sensor table: which sensor-window register belongs to which
// reading, and how a voltage pin is scaled. The chain hands each sensor
// item its row (SensorOf) as a class argument.
#ifndef ITEMS_BOARD_SENSOR_TABLE_H
#define ITEMS_BOARD_SENSOR_TABLE_H

#include <stdint.h>

#include "items/framework/item_ids.h"

enum class SensorSource : uint8_t {
    kNone = 0,   // no row: the item has nothing to read
    kWindow = 1, // sensor window, port 0xA00 + register
};

struct SensorRow {
    ItemKey id;
    uint8_t reg; // a fan's count: high byte here, low byte at reg + 1
    SensorSource source;
    // Voltage rows: the reference offset (mV) and the divider.
    uint32_t offset;
    uint32_t dividerUpper;
    uint32_t dividerLower;
};

inline constexpr SensorRow kSensorTable[] = {
    {ItemKey::kCpuTemperature, 0x71, SensorSource::kWindow, 0, 0, 0},
    {ItemKey::kCpuPackageTemperature, 0x52, SensorSource::kWindow, 0, 0, 0},
    {ItemKey::kMotherboardTemperature, 0x10, SensorSource::kWindow, 0, 0, 0},
    {ItemKey::kVrmTemperature, 0x12, SensorSource::kWindow, 0, 0, 0},
    {ItemKey::kCpuFanSpeed, 0x3C, SensorSource::kWindow, 0, 0, 0},
    {ItemKey::kCpuOptFanSpeed, 0x3E, SensorSource::kWindow, 0, 0, 0},
    {ItemKey::kChassisFan1Speed, 0x3A, SensorSource::kWindow, 0, 0, 0},
    {ItemKey::kChassisFan2Speed, 0x40, SensorSource::kWindow, 0, 0, 0},
    {ItemKey::kChassisFan3Speed, 0x42, SensorSource::kWindow, 0, 0, 0},
    {ItemKey::kAioPumpSpeed, 0x44, SensorSource::kWindow, 0, 0, 0},
    {ItemKey::kCpuCoreVoltage, 0x00, SensorSource::kWindow, 0, 100, 909},
    {ItemKey::kPlus12Voltage, 0x04, SensorSource::kWindow, 0, 11000, 1000},
    {ItemKey::kPlus5Voltage, 0x01, SensorSource::kWindow, 0, 12000, 3000},
    {ItemKey::kPlus3p3Voltage, 0x03, SensorSource::kWindow, 0, 0, 0},
    {ItemKey::kMemoryControllerVoltage, 0x0A, SensorSource::kWindow, 0, 0, 0},
    {ItemKey::kSystemAgentVoltage, 0x0D, SensorSource::kWindow, 0, 1, 1},
};

// Never defined: a reading without a row stops the build here.
void SensorHasNoRow();

// The row of key, as a class argument of its item.
consteval SensorRow SensorOf(ItemKey key)
{
    for (const SensorRow &row : kSensorTable) {
        if (row.id == key)
            return row;
    }
    SensorHasNoRow();
    return {};
}

#endif
