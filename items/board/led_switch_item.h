// The RGB LED switches for S0 and S5: a mode byte of "SetupLedData" that
// combines the switch value with a companion bit. The mode is read once at
// construction; gets answer from it, sets write a new mode.
#ifndef ITEMS_BOARD_LED_SWITCH_ITEM_H
#define ITEMS_BOARD_LED_SWITCH_ITEM_H

#include <stdint.h>

#include "items/framework/nvram_item.h"

struct LedMode {
    uint32_t mode;
    uint32_t switchValue;
    uint32_t companion;
};

inline constexpr LedMode kLedModes[] = {
    {0, 1, 1},
    {1, 0, 0},
    {2, 1, 0},
    {3, 0, 1},
};

using C_LED_DATA_ITEM = C_FIXED_VARIABLE_ITEM<VariableName::kSetupLedData>;

class C_LED_SWITCH_ITEM : public C_LED_DATA_ITEM {
public:
    C_LED_SWITCH_ITEM(const ItemDescriptor &descriptor, VariableField field);
    // The switch value of the kept mode; also sets the companion bit. A mode
    // without a row leaves value and companion as they were.
    void GetItem(ItemStatus *status) override;
    // Writes the mode for the low byte of value and the companion bit, under
    // the global lock; fails, keeping the mode, when the write did not reach
    // the firmware.
    void SetItem(ItemStatus *status) override;

private:
    uint32_t mode_ = 0;
    uint32_t companion_ = 0;
};

#endif
