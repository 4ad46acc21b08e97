// The board's fan headers: one record per fan number with the bank of its
// control unit in the hardware monitor, the index by which the low-speed
// switches and "ZentFanSetupFeatures" name it, and its GPIO lines. A fan
// number without a record is answered with none.
#ifndef ITEMS_BOARD_FAN_RECORDS_H
#define ITEMS_BOARD_FAN_RECORDS_H

#include <stdint.h>

enum class LineType : uint8_t {
    kPchPad = 0,
    kSioPin = 2,
    kNone = 3,
};

struct GpioLine {
    LineType type;
    uint32_t pad; // PCH pad number (kPchPad)
    uint8_t pin;  // Super I/O pin, group x 10 + bit (kSioPin)
};

struct FanRecord {
    const char *name;
    uint8_t bank; // 0: a record the searches skip
    uint8_t fanIndex;
    GpioLine modePin1;
    GpioLine senseLine;
    bool hasLowSpeedSwitch; // the sense line is enabled
    GpioLine modePin2;
};

constexpr GpioLine SioLine(uint8_t pin)
{
    return {LineType::kSioPin, 0, pin};
}

constexpr GpioLine PadLine(uint32_t pad)
{
    return {LineType::kPchPad, pad, 0};
}

inline constexpr GpioLine kNoLine{LineType::kNone, 0, 0};

// By fan number.
inline constexpr FanRecord kFanRecords[] = {
    {"CPU Fan", 2, 0, SioLine(71), PadLine(0x08050010), true, SioLine(3)},
    {"Chassis Fan 1", 1, 1, SioLine(50), PadLine(0x080B000D), true, SioLine(52)},
    {"Chassis Fan 2", 8, 3, SioLine(26), PadLine(0x08070011), true, SioLine(27)},
    {"Chassis Fan 3", 9, 4, SioLine(44), PadLine(0x080B0009), true, SioLine(45)},
    {"AIO Pump", 10, 5, SioLine(34), PadLine(0x08050015), false, kNoLine},
};

// The record of a fan number, or null.
constexpr const FanRecord *FanRecordOf(uint32_t fanNumber)
{
    return fanNumber < sizeof kFanRecords / sizeof kFanRecords[0] ? &kFanRecords[fanNumber] : nullptr;
}

// The record (bank not 0) with that fan index, or null.
constexpr const FanRecord *FanRecordWithIndex(uint8_t fanIndex)
{
    for (const FanRecord &record : kFanRecords) {
        if (record.bank != 0 && record.fanIndex == fanIndex)
            return &record;
    }
    return nullptr;
}

#endif
