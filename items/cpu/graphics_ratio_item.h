// "CPU Graphics Frequency": the graphics domain's highest ratio through the
// mailbox, with the ratio-limit byte of the processor's register block; the
// item exists only with integrated graphics.
#ifndef ITEMS_CPU_GRAPHICS_RATIO_ITEM_H
#define ITEMS_CPU_GRAPHICS_RATIO_ITEM_H

#include "items/framework/item_model.h"

// value = ratio - 1.
class GT_RATIO_ITEM : public C_ITEM {
public:
    explicit GT_RATIO_ITEM(const ItemDescriptor &descriptor);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;
};

#endif
