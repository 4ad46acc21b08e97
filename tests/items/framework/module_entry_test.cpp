/*
 * Checks the module's entry point: which notification starts the registration chains, in what
 * order they run and what they leave behind. The slots, the arena and the event list are
 * process-wide, so each scenario runs in a fresh process and starts with them empty.
 */
#include "items/framework/module_entry.h"

#include "tests/items/framework/host_recorder.h"
#include "items/framework/item_arena.h"
#include "items/framework/item_slots.h"
#include "items/framework/registration_chains.h"
#include "tests/support/expected_load_order.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ModuleEntry, OtherNotificationsDoNothing)
{
    InFreshProcess([] {
        for (uint32_t reason : {kProcessDetach, kThreadAttach, kThreadDetach})
            EXPECT_EQ(ModuleEntry(reason), 1u) << reason;
        EXPECT_TRUE(RecordedEvents().empty());
        EXPECT_EQ(ItemArenaUsed(), 0u);
        // A null slot shows that no chain ran, including steps that would leave no event.
        EXPECT_EQ(ItemSlot<ItemKey::kGroup00Header>, nullptr);
    });
}

TEST(ModuleEntry, ProcessAttachRunsTheChainsInOrder)
{
    InFreshProcess([] {
        EXPECT_EQ(ModuleEntry(kProcessAttach), 1u);
        std::vector<ItemId> registered;
        for (const ItemDescriptor &d : RegisteredDescriptors())
            registered.push_back(d.id);
        EXPECT_EQ(registered, ExpectedRegisteredIds());
        // Each registered step traces two lines, some constructors more.
        EXPECT_EQ(RecordedTraces().size(),
                  2 * ExpectedRegisteredIds().size() + ExpectedConstructorTraceCount());
    });
}

TEST(ModuleEntry, DetachAfterAttachLeavesItemsInPlace)
{
    InFreshProcess([] {
        ModuleEntry(kProcessAttach);
        // Taken after the attach, so the comparisons below show just what the later notifications
        // changed.
        const size_t events = RecordedEvents().size();
        const uint32_t used = ItemArenaUsed();
        C_ITEM *header = ItemSlot<ItemKey::kGroup00Header>;
        ModuleEntry(kThreadAttach);
        ModuleEntry(kThreadDetach);
        ModuleEntry(kProcessDetach);
        EXPECT_EQ(RecordedEvents().size(), events);
        EXPECT_EQ(ItemArenaUsed(), used);
        EXPECT_EQ(ItemSlot<ItemKey::kGroup00Header>, header);
        ItemStatus s{};
        // The first step sends two traces before its Register call, which puts that call at index
        // 2. Getting through it after the detach shows that the object still answers.
        RecordedEvents()[2].get(&s);
        EXPECT_EQ(s.result, ITEM_RESULT_OK);
    });
}

TEST(ModuleEntry, EveryChainStepHasItsObjectInItsSlot)
{
    InFreshProcess([] {
        ModuleEntry(kProcessAttach);
        // Walks the chains themselves, because the host's list of registrations lacks the internal
        // items. The ids are gathered in chain order and compared with the whole expected load
        // order.
        std::vector<ItemId> created;
        for (const RegistrationChain *chain : kRegistrationChains) {
            for (uint32_t i = 0; i < chain->count; ++i) {
                const RegistrationStep &step = chain->steps[i];
                // Leaves the scenario before the null slot would be used by the Describe call
                // below.
                ASSERT_NE(*step.slot, nullptr) << std::hex << IdOf(step.key);
                ItemDescriptor d{};
                (*step.slot)->Describe(&d);
                EXPECT_EQ(d.id, IdOf(step.key));
                created.push_back(d.id);
            }
        }
        std::vector<ItemId> expected;
        for (const ExpectedStep &step : kExpectedLoadOrder)
            expected.push_back(step.id);
        EXPECT_EQ(created, expected);
    });
}

} // namespace
