// Numbered runs of sub-items: the items of one role for core, fan or slot
// 0, 1, 2 ..., reached by index. An index outside the run finds no item.
#ifndef ITEMS_FRAMEWORK_SUB_ITEM_RUN_H
#define ITEMS_FRAMEWORK_SUB_ITEM_RUN_H

#include <stdint.h>

#include <utility>

#include "items/framework/item_slots.h"

// The run of the listed keys, member i being the i-th key.
template <ItemKey... Keys>
struct SubItemList {
    static constexpr uint32_t kLength = sizeof...(Keys);

    static constexpr ItemKey Key(uint32_t index)
    {
        constexpr ItemKey keys[] = {Keys...};
        return keys[index];
    }

    // The object of member index, or null outside the run (or an empty slot).
    static C_ITEM *Slot(uint32_t index)
    {
        static constexpr C_ITEM *const *kSlots[] = {&ItemSlot<Keys>...};
        return index < kLength ? *kSlots[index] : nullptr;
    }
};

namespace sub_item_run_detail {
template <ItemKey First, class Indices>
struct Consecutive;
template <ItemKey First, uint32_t... Index>
struct Consecutive<First, std::integer_sequence<uint32_t, Index...>> {
    using Type = SubItemList<ItemKey{IdOf(First) + Index}...>;
};
} // namespace sub_item_run_detail

// The run of Length consecutive ids from First (0x03FF0002 + i).
template <ItemKey First, uint32_t Length>
using SubItemRun =
    typename sub_item_run_detail::Consecutive<First, std::make_integer_sequence<uint32_t, Length>>::Type;

// Member calls with a zeroed local record, as GetOtherItem and SetOtherItem:
// an index outside the run, or an empty slot, answers the zeroed record
// (ITEM_RESULT_FAILED).
template <class Run>
ItemStatus GetRunMember(uint32_t index)
{
    ItemStatus status{};
    if (C_ITEM *item = Run::Slot(index))
        item->GetItem(&status);
    return status;
}

template <class Run>
ItemStatus SetRunMember(uint32_t index, uint32_t value, uint32_t operation)
{
    ItemStatus status{};
    status.value = value;
    status.operation = operation;
    if (C_ITEM *item = Run::Slot(index))
        item->SetItem(&status);
    return status;
}

// Hands a caller's own record on to member index; false outside the run.
template <class Run>
bool ForwardSetRunMember(uint32_t index, ItemStatus *status)
{
    C_ITEM *item = Run::Slot(index);
    if (item == nullptr)
        return false;
    item->SetItem(status);
    return true;
}

// The runs of group 0x03's firmware-variable sub-items.
using DefaultPerformanceCoreRatios =
    SubItemList<ItemKey::kDefaultPerformanceCoreRatio0, ItemKey::kDefaultPerformanceCoreRatio1,
                ItemKey::kDefaultPerformanceCoreRatio2, ItemKey::kDefaultPerformanceCoreRatio3,
                ItemKey::kDefaultPerformanceCoreRatio4, ItemKey::kDefaultPerformanceCoreRatio5,
                ItemKey::kDefaultPerformanceCoreRatio6, ItemKey::kDefaultPerformanceCoreRatio7>;
using StoredPerformanceCoreRatios = SubItemRun<ItemKey::kStoredPerformanceCoreRatio0, 8>;
using StoredEfficientCoreRatios = SubItemRun<ItemKey::kStoredEfficientCoreRatio0, 8>;
static_assert(StoredPerformanceCoreRatios::Key(7) == ItemKey::kStoredPerformanceCoreRatio7);
static_assert(StoredEfficientCoreRatios::Key(7) == ItemKey::kStoredEfficientCoreRatio7);

#endif
