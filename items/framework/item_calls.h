// Item-to-item calls: an item reads or sets another through its slot with
// a zeroed local status, bypassing the host adapters (so result is not
// preset). An empty slot (the arena refused the item) answers a zeroed
// record, ITEM_RESULT_FAILED.
#ifndef ITEMS_FRAMEWORK_ITEM_CALLS_H
#define ITEMS_FRAMEWORK_ITEM_CALLS_H

#include "items/framework/item_slots.h"

template <ItemKey Key>
ItemStatus GetOtherItem()
{
    ItemStatus status{};
    if (C_ITEM *item = ItemSlot<Key>)
        item->GetItem(&status);
    return status;
}

template <ItemKey Key>
ItemStatus SetOtherItem(uint32_t value, uint32_t operation)
{
    ItemStatus status{};
    status.value = value;
    status.operation = operation;
    if (C_ITEM *item = ItemSlot<Key>)
        item->SetItem(&status);
    return status;
}

// Hands a caller's own record on to another item, as items that forward a
// set do.
template <ItemKey Key>
void ForwardSetItem(ItemStatus *status)
{
    if (C_ITEM *item = ItemSlot<Key>)
        item->SetItem(status);
}

#endif
