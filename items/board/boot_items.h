// "Enter Bios Setting": a one-shot request to start the firmware's setup
// screen at the next boot, through the UEFI "OsIndications" variable.
#ifndef ITEMS_BOARD_BOOT_ITEMS_H
#define ITEMS_BOARD_BOOT_ITEMS_H

#include "items/framework/item_model.h"
#include "platform/register_field.h"

namespace boot {
inline constexpr BitField kBootToFirmwareUi{.lsb = 0, .width = 1}; // of the OsIndications byte
} // namespace boot

class C_BOOT_TO_SETUP_ITEM : public C_ITEM {
public:
    using C_ITEM::C_ITEM;
    // Sets the bit whatever value and operation say; the byte's other bits
    // stay. Fails, writing nothing, when the byte cannot be read; fails when
    // the write did not reach the firmware.
    void SetItem(ItemStatus *status) override;
};

#endif
