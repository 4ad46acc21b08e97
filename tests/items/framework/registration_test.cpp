/*
 * Runs a four-step chain of test items and checks what registration does with each: the traces it
 * sends, the Register calls it makes and the objects it leaves in the slots. The steps cover a
 * plain registered item, a silent internal one, one that turns internal in its constructor and one
 * that changes its own descriptor. Further tests use up the arena to fix its limits and alignment,
 * and then run the same chain against a full arena. Slots and arena belong to the process, so each
 * test works in a fresh one.
 */
#include "items/framework/registration.h"

#include "tests/items/framework/host_recorder.h"
#include "items/framework/item_arena.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

namespace {

// A constructor that finds its feature missing.
class FeatureMissingItem : public C_VALUE_ITEM {
public:
    // The flag is set during construction, so registration has to look at the flags after the
    // object exists. The step is declared as a registered one, yet it ends with the internal trace
    // and without a Register call.
    explicit FeatureMissingItem(const ItemDescriptor &d) : C_VALUE_ITEM(d) { AddFlags(ITEM_FLAG_INTERNAL); }
};

// A constructor that adjusts its range before registration reads it back.
class AdjustingItem : public C_VALUE_ITEM {
public:
    // The base class takes the step's descriptor first and the body then changes it: a count of 9
    // becomes 3, the hidden flag joins the direct flag, and the default becomes 2.
    AdjustingItem(const ItemDescriptor &d, uint32_t count) : C_VALUE_ITEM(d)
    {
        SetCount(count);
        AddFlags(ITEM_FLAG_HIDDEN);
        SetDefault(2);
    }
};

const char *const kOptions[] = {"Off", nullptr, "On"};

// Ids of a test group the module does not have.
constexpr ItemKey kTestHeader = ItemKey{0x7F0600A0};
// Declared with InternalItem, so its step sends no trace and makes no Register call, but still
// creates the object.
constexpr ItemKey kTestInternal = ItemKey{0x7FFF0001};
constexpr ItemKey kTestMissing = ItemKey{0x7F060001};
constexpr ItemKey kTestAdjusted = ItemKey{0x7F080002};

constexpr RegistrationStep kSteps[] = {
    RegisteredItem<kTestHeader, C_VALUE_ITEM>({.flags = ITEM_FLAG_HIDDEN, .defaultValue = 5}),
    InternalItem<kTestInternal, C_CONST_ITEM, 9u>(),
    RegisteredItem<kTestMissing, FeatureMissingItem>({.name = "Missing"}),
    RegisteredItem<kTestAdjusted, AdjustingItem, 3u>({.name = "Adjusted",
                                                      .flags = ITEM_FLAG_DIRECT,
                                                      .minimum = 0xFF000010,
                                                      .step = 1,
                                                      .count = 9,
                                                      .options = kOptions,
                                                      .lowerLimit = 16,
                                                      .upperLimit = 24}),
};
// The counts follow how the steps are declared, not how they end: the three registered steps
// include the one whose constructor makes it internal.
constexpr RegistrationChain kChain =
    ChainOf({.group = 0x7F, .steps = 4, .registered = 3, .silent = 1}, kSteps);

// Builds the full text of an expected trace, with the id as eight upper-case hex digits and a CR
// LF at the end, such as "register item 7F0600A0".
std::string Trace(const char *what, ItemId id)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s %08X\r\n", what, id);
    return text;
}

TEST(Registration, RegisterPathTracesConstructsAndRegistersInOrder)
{
    InFreshProcess([] {
        RunRegistrationChain(kChain);
        const std::vector<HostEvent> &events = RecordedEvents();
        // Three events for the header, none for the silent step, two for the item that turned
        // internal and three for the adjusted one.
        ASSERT_EQ(events.size(), 8u);
        EXPECT_EQ(events[0].trace, Trace("to initialize item", 0x7F0600A0));
        EXPECT_EQ(events[1].trace, Trace("register item", 0x7F0600A0));
        EXPECT_EQ(events[2].describe, &DescribeSlot<kTestHeader>);
        EXPECT_EQ(events[2].get, &GetSlot<kTestHeader>);
        EXPECT_EQ(events[2].set, &SetSlot<kTestHeader>);
        // The silent step leaves no trace; the internal item is traced as such.
        EXPECT_EQ(events[3].trace, Trace("to initialize item", 0x7F060001));
        EXPECT_EQ(events[4].trace, Trace("register internal item", 0x7F060001));
        EXPECT_EQ(events[5].trace, Trace("to initialize item", 0x7F080002));
        EXPECT_EQ(events[6].trace, Trace("register item", 0x7F080002));
        EXPECT_EQ(events[7].describe, &DescribeSlot<kTestAdjusted>);
    });
}

TEST(Registration, InternalItemsExistInTheirSlots)
{
    InFreshProcess([] {
        RunRegistrationChain(kChain);
        ASSERT_NE(ItemSlot<kTestInternal>, nullptr);
        ItemDescriptor d;
        // The fill shows that the zeros compared below were written by Describe and were not there
        // before.
        std::memset(&d, 0xCC, sizeof d);
        ItemSlot<kTestInternal>->Describe(&d);
        // A step declared without a descriptor gives its item the id and zeros in the other
        // fields.
        const ItemDescriptor onlyId{0x7FFF0001, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(&d, &onlyId, sizeof d), 0);
        ItemStatus s{};
        ItemSlot<kTestInternal>->GetItem(&s);
        EXPECT_EQ(s.value, 9u);

        // Turning internal keeps the item from the host, not from the module: its object is in its
        // slot and answers gets.
        ASSERT_NE(ItemSlot<kTestMissing>, nullptr);
        ItemSlot<kTestMissing>->GetItem(&s);
        EXPECT_EQ(s.result, ITEM_RESULT_OK);
    });
}

TEST(Registration, HostSeesTheDescriptorAsTheConstructorLeftIt)
{
    InFreshProcess([] {
        RunRegistrationChain(kChain);
        const std::vector<ItemDescriptor> registered = RegisteredDescriptors();
        ASSERT_EQ(registered.size(), 2u);
        // Index 0 is the header. The item that turned internal is not in this list, so the
        // adjusted one comes second.
        const ItemDescriptor &d = registered[1];
        EXPECT_EQ(d.id, 0x7F080002u);
        EXPECT_STREQ(reinterpret_cast<const char *>(d.name), "Adjusted");
        EXPECT_EQ(d.flags, ITEM_FLAG_DIRECT | ITEM_FLAG_HIDDEN);
        EXPECT_EQ(d.defaultValue, 2u);
        // The descriptor carries the minimum whole, with the code in its top byte.
        EXPECT_EQ(d.minimum, 0xFF000010u);
        EXPECT_EQ(d.step, 1u);
        EXPECT_EQ(d.count, 3u);
        EXPECT_EQ(d.options, reinterpret_cast<uintptr_t>(kOptions));
        EXPECT_EQ(d.lowerLimit, 16u);
        EXPECT_EQ(d.upperLimit, 24u);
    });
}

TEST(Registration, CallbacksReachTheSlottedObjectThroughTheAdapters)
{
    InFreshProcess([] {
        RunRegistrationChain(kChain);
        // Events 0 and 1 are the header's traces, so index 2 holds its callbacks.
        const HostEvent &header = RecordedEvents()[2];
        ItemStatus s{};
        s.result = 0x77;
        EXPECT_EQ(header.get(&s), &s);
        EXPECT_EQ(s.result, ITEM_RESULT_OK);
        // The value comes from the step's default of 5, which shows that the callback reached the
        // object in the header's slot.
        EXPECT_EQ(s.value, 5u);
        EXPECT_EQ(header.set(&s), &s);
        EXPECT_EQ(s.result, ITEM_RESULT_UNSUPPORTED);
    });
}

TEST(ItemArena, RefusesPastFourMebibytesAndEveryLaterRequest)
{
    InFreshProcess([] {
        uint8_t *first = static_cast<uint8_t *>(ItemArenaAllocate(kItemArenaSize - 8, 1));
        ASSERT_NE(first, nullptr);
        uint8_t *last = static_cast<uint8_t *>(ItemArenaAllocate(8, 1));
        EXPECT_EQ(last, first + kItemArenaSize - 8); // ends exactly at 4 MiB
        EXPECT_EQ(ItemArenaAllocate(1, 1), nullptr);
        // The refused byte above keeps its claim, so the arena already counts past its end and
        // even a request for no bytes fails.
        EXPECT_EQ(ItemArenaAllocate(0, 1), nullptr);
        EXPECT_EQ(ItemArenaAllocate(4, 4), nullptr);
    });
}

TEST(ItemArena, RefusalIsNotWoundBack)
{
    InFreshProcess([] {
        // Leaves 16 bytes, so the request for 17 is one byte too large.
        ASSERT_NE(ItemArenaAllocate(kItemArenaSize - 16, 1), nullptr);
        EXPECT_EQ(ItemArenaAllocate(17, 1), nullptr);
        // Would fit in what is left, but the refused request kept its claim.
        EXPECT_EQ(ItemArenaAllocate(8, 1), nullptr);
    });
}

TEST(ItemArena, BlocksFollowEachOtherAtTheirAlignment)
{
    InFreshProcess([] {
        uint8_t *a = static_cast<uint8_t *>(ItemArenaAllocate(44, 4));
        uint8_t *b = static_cast<uint8_t *>(ItemArenaAllocate(3, 1));
        uint8_t *c = static_cast<uint8_t *>(ItemArenaAllocate(8, 4));
        EXPECT_EQ(b, a + 44);
        // The first two blocks end at 44 + 3 = 47, and alignment 4 moves the third to 48. The used
        // count includes that padding byte: 48 + 8 = 56.
        EXPECT_EQ(c, a + 48);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 4, 0u);
        EXPECT_EQ(ItemArenaUsed(), 56u);
    });
}

TEST(ItemArena, RegistrationSkipsAnItemTheArenaRefuses)
{
    InFreshProcess([] {
        // The 4 bytes left are too few for an item object, so all four steps are refused.
        ASSERT_NE(ItemArenaAllocate(kItemArenaSize - 4, 1), nullptr);
        RunRegistrationChain(kChain);
        for (const HostEvent &e : RecordedEvents())
            EXPECT_EQ(e.describe, nullptr) << "no Register call may happen";
        // The first trace goes out before the memory is asked for, so it appears for each
        // registered step. A refused step does not stop the chain, and the silent step stays
        // silent.
        EXPECT_EQ(RecordedTraces(), (std::vector<std::string>{
                                        Trace("to initialize item", 0x7F0600A0),
                                        Trace("to initialize item", 0x7F060001),
                                        Trace("to initialize item", 0x7F080002),
                                    }));
        EXPECT_EQ(ItemSlot<kTestHeader>, nullptr);
        EXPECT_EQ(ItemSlot<kTestInternal>, nullptr);
        EXPECT_EQ(ItemSlot<kTestAdjusted>, nullptr);
    });
}

} // namespace
