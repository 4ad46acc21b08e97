// Power-management items kept in memory or derived from other items:
// "System Performance" and the "Set Power Save C-state" preset.
#ifndef ITEMS_POWER_POWER_MANAGEMENT_ITEMS_H
#define ITEMS_POWER_POWER_MANAGEMENT_ITEMS_H

#include <stdint.h>

#include "items/framework/item_model.h"

// Holds the low byte of the last set; 0 after every load, never stored.
class C_SYSTEM_PERFORMANCE : public C_ITEM {
public:
    using C_ITEM::C_ITEM;
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;

private:
    uint8_t performance_ = 0;
};

// Reads as 1 when the C-state items hold the power-save preset; a set
// stores the preset (or its opposite) through sixteen setup items.
class C_POWER_SAVE_C_STATE : public C_ITEM {
public:
    using C_ITEM::C_ITEM;
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;
};

#endif
