// "AVX Offset": the AVX ratio offset, bits 5-9 of the data word of mailbox
// command 0x1A, read and written through the mailbox.
#ifndef ITEMS_CPU_AVX_OFFSET_ITEM_H
#define ITEMS_CPU_AVX_OFFSET_ITEM_H

#include "items/framework/item_model.h"

// A get whose exchange fails answers OK with the value as passed. A set
// fails when its read or its write was not served, or when an offset of 0
// (a data word of 0, which the mailbox takes for a read) does not read back;
// an offset past the item's count is refused with nothing sent.
class C_AVX_OFFSET_ITEM : public C_ITEM {
public:
    explicit C_AVX_OFFSET_ITEM(const ItemDescriptor &descriptor);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;
};

#endif
