// Item slots: one module-level object pointer per item, named by its id,
// and the per-item host callbacks bound to each slot.
#ifndef ITEMS_FRAMEWORK_ITEM_SLOTS_H
#define ITEMS_FRAMEWORK_ITEM_SLOTS_H

#include "items/framework/item_model.h"

// Written once by the item's registration step; items reach each other
// through it (ItemSlot<0x0300FF13>->GetItem(&status)).
template <ItemId Id>
inline C_ITEM *ItemSlot = nullptr;

// The host's callbacks carry no context, so every item gets its own three.
template <ItemId Id>
void DescribeSlot(ItemDescriptor *descriptor)
{
    ItemSlot<Id>->Describe(descriptor);
}

template <ItemId Id>
ItemStatus *GetSlot(ItemStatus *status)
{
    return HostGetItem(ItemSlot<Id>, status);
}

template <ItemId Id>
ItemStatus *SetSlot(ItemStatus *status)
{
    return HostSetItem(ItemSlot<Id>, status);
}

#endif
