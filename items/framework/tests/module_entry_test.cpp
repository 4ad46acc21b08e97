/*
 * Checks which module notifications build the items. Process attach runs the registration chains,
 * while thread and detach notifications leave the item slots, the arena and the event list as they
 * were. The tests run in a forked child through InFreshProcess, because slots filled by one test
 * would otherwise be seen by the next.
 */
#include "items/framework/module_entry.h"

#include "host_recorder.h"
#include "items/framework/item_arena.h"
#include "items/framework/item_slots.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every item registered at load so far: the identity group, then the
// header of each group that has one, in chain order.
const std::vector<ItemId> kLoadOrder = {
    0x000600A0, 0x00060001, 0x00060008, 0x00060009, 0x00070005, 0x0006000C, 0x030600A0,
    0x040600A0, 0x060600A0, 0x090600A0, 0x0B0600A0, 0x0E0600A0, 0x100600A0, 0x110600A0,
};

TEST(ModuleEntry, OtherNotificationsDoNothing)
{
    InFreshProcess([] {
        for (uint32_t reason : {MODULE_PROCESS_DETACH, MODULE_THREAD_ATTACH, MODULE_THREAD_DETACH})
            EXPECT_EQ(ModuleEntry(reason), 1u) << reason;
        // An empty list proves that neither a trace nor a Register call was made.
        EXPECT_TRUE(RecordedEvents().empty());
        EXPECT_EQ(ItemArenaUsed(), 0u);
        EXPECT_EQ(ItemSlot<0x000600A0>, nullptr);
    });
}

TEST(ModuleEntry, ProcessAttachRunsTheChainsInOrder)
{
    InFreshProcess([] {
        EXPECT_EQ(ModuleEntry(MODULE_PROCESS_ATTACH), 1u);
        std::vector<ItemId> registered;
        for (const ItemDescriptor &d : RegisteredDescriptors())
            registered.push_back(d.id);
        EXPECT_EQ(registered, kLoadOrder);
        // Two traces per item: the 14 ids of kLoadOrder give 28.
        EXPECT_EQ(RecordedTraces().size(), 2 * kLoadOrder.size());
    });
}

TEST(ModuleEntry, DetachAfterAttachLeavesItemsInPlace)
{
    InFreshProcess([] {
        ModuleEntry(MODULE_PROCESS_ATTACH);
        // Taken after attach, so that the comparisons below catch a second registration, a new
        // allocation or a replaced object.
        const size_t events = RecordedEvents().size();
        const uint32_t used = ItemArenaUsed();
        C_ITEM *header = ItemSlot<0x000600A0>;
        ModuleEntry(MODULE_THREAD_ATTACH);
        ModuleEntry(MODULE_THREAD_DETACH);
        ModuleEntry(MODULE_PROCESS_DETACH);
        EXPECT_EQ(RecordedEvents().size(), events);
        EXPECT_EQ(ItemArenaUsed(), used);
        EXPECT_EQ(ItemSlot<0x000600A0>, header);
        ItemStatus s{};
        // Event 2 has to be a Register call, since trace events carry null callbacks. Its get
        // shows that a registered item still answers after detach.
        RecordedEvents()[2].get(&s);
        EXPECT_EQ(s.result, ITEM_RESULT_OK);
    });
}

} // namespace
