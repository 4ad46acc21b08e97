// "Watch Dog Timer": the Super I/O chip's watchdog. A count of 0 stops it;
// 1-255 starts it with that count in the chip's time unit.
#ifndef ITEMS_BOARD_WATCHDOG_ITEM_H
#define ITEMS_BOARD_WATCHDOG_ITEM_H

#include <stdint.h>

#include "items/framework/item_model.h"

namespace watchdog {
inline constexpr uint8_t kControlDevice = 0x0D;
inline constexpr uint8_t kControlRegister = 0xF0;
inline constexpr uint8_t kControlBits = 0x18; // bits 4-3, cleared first
inline constexpr uint8_t kRunning = 0x08;     // bit 3 while counting
inline constexpr uint8_t kDevice = 0x08;
inline constexpr uint8_t kEnableRegister = 0x30;
inline constexpr uint8_t kEnableBit = 0x10;
inline constexpr uint8_t kCountRegister = 0xF9;
inline constexpr uint32_t kLongestCount = 0xFF;
} // namespace watchdog

class C_WATCHDOG_ITEM : public C_ITEM {
public:
    using C_ITEM::C_ITEM;
    // value: the count. Above 255 it is refused (ITEM_RESULT_FAILED, chip
    // untouched) rather than cut to a low byte that could stop the watchdog.
    void SetItem(ItemStatus *status) override;
};

#endif
