// "BCLK Frequency": the processor's base clock through the overclocking
// mailbox, as an index over 40.000 to 538.000 MHz in steps of 10 kHz.
#ifndef ITEMS_CPU_BCLK_ITEM_H
#define ITEMS_CPU_BCLK_ITEM_H

#include "items/framework/nvram_item.h"

// Carries the stored-setting base of its variable field but never reads or
// writes it: every get and set goes to the processor.
class C_OCMR_ITEM_BCLK : public C_OCMR_ITEM {
public:
    C_OCMR_ITEM_BCLK(const ItemDescriptor &descriptor, VariableField field);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;
};

#endif
