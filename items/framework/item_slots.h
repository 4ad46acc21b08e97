// Item slots: one module-level object pointer per item, named by its key,
// and the per-item host callbacks bound to each slot.
#ifndef ITEMS_FRAMEWORK_ITEM_SLOTS_H
#define ITEMS_FRAMEWORK_ITEM_SLOTS_H

#include "items/framework/item_model.h"

// Written once by the item's registration step; items reach each other
// through it (ItemSlot<ItemKey::kCpuCStates>).
template <ItemKey Key>
constinit inline C_ITEM *ItemSlot = nullptr;

// The host's callbacks carry no context, so every item gets its own three.
template <ItemKey Key>
void DescribeSlot(ItemDescriptor *descriptor)
{
    ItemSlot<Key>->Describe(descriptor);
}

template <ItemKey Key>
ItemStatus *GetSlot(ItemStatus *status)
{
    return HostGetItem(ItemSlot<Key>, status);
}

template <ItemKey Key>
ItemStatus *SetSlot(ItemStatus *status)
{
    return HostSetItem(ItemSlot<Key>, status);
}

#endif
