// libItemhub.so keeps the callback triples in registration order and tells
// the observer about each one as it arrives.
#include <gtest/gtest.h>

#include <vector>

#include "include/itemhub_host.h"

namespace {

// Exercises the registry through its C interface. The stub callbacks are never called; their
// addresses serve as recognisable values that go in through Register and are compared after
// Itemhub_GetEntry copies them out. Entries and observer live in one process-wide object, so the
// fixture resets both around the cases.
void DescribeA(ItemDescriptor *d)
{
    d->id = 0xA;
}
void DescribeB(ItemDescriptor *d)
{
    d->id = 0xB;
}
void DescribeC(ItemDescriptor *d)
{
    d->id = 0xC;
}
ItemStatus *GetA(ItemStatus *s)
{
    return s;
}
ItemStatus *GetB(ItemStatus *s)
{
    return s;
}
ItemStatus *SetA(ItemStatus *s)
{
    return s;
}
ItemStatus *SetB(ItemStatus *s)
{
    return s;
}

class ItemhubTest : public ::testing::Test {
protected:
    void SetUp() override { Itemhub_Clear(); }
    void TearDown() override
    {
        // Itemhub_Clear drops the entries but keeps the observer, so it is removed separately;
        // otherwise a later Register would call it with a context pointing at a dead local.
        Itemhub_SetRegisterObserver(nullptr, nullptr);
        Itemhub_Clear();
    }
};

TEST_F(ItemhubTest, KeepsTriplesInRegistrationOrder)
{
    Register(&DescribeB, &GetB, &SetB);
    Register(&DescribeA, &GetA, &SetA);
    // Null get and set are stored as given; Register checks none of the three pointers.
    Register(&DescribeC, nullptr, nullptr);
    ASSERT_EQ(Itemhub_Count(), 3u);

    const ItemhubEntry expected[] = {
        {&DescribeB, &GetB, &SetB}, {&DescribeA, &GetA, &SetA}, {&DescribeC, nullptr, nullptr}};
    for (uint32_t i = 0; i < 3; ++i) {
        ItemhubEntry entry{};
        ASSERT_EQ(Itemhub_GetEntry(i, &entry), 1u) << i;
        EXPECT_EQ(entry.describe, expected[i].describe) << i;
        EXPECT_EQ(entry.get, expected[i].get) << i;
        EXPECT_EQ(entry.set, expected[i].set) << i;
    }
}

TEST_F(ItemhubTest, EntryOutOfRangeLeavesRecordAlone)
{
    Register(&DescribeA, &GetA, &SetA);
    // Prefilled with a callback that is not registered here, so an unwanted copy would show.
    ItemhubEntry entry{&DescribeC, nullptr, nullptr};
    EXPECT_EQ(Itemhub_GetEntry(1, &entry), 0u);
    EXPECT_EQ(entry.describe, &DescribeC);
    // Index 0 is valid at this point, so only the null pointer can cause the refusal.
    EXPECT_EQ(Itemhub_GetEntry(0, nullptr), 0u);
}

TEST_F(ItemhubTest, ObserverFiresOncePerRegisterWithTheNewIndex)
{
    struct Seen {
        std::vector<uint32_t> indices;
        std::vector<uint32_t> countAtCall;
    } seen;
    Itemhub_SetRegisterObserver(
        [](uint32_t index, void *context) {
            auto *s = static_cast<Seen *>(context);
            s->indices.push_back(index);
            // Register appends before it notifies, so the count seen here is the new index plus
            // one.
            s->countAtCall.push_back(Itemhub_Count());
        },
        &seen);
    Register(&DescribeA, &GetA, &SetA);
    Register(&DescribeB, &GetB, &SetB);
    Register(&DescribeA, &GetA, &SetA); // the same triple twice is two items
    EXPECT_EQ(seen.indices, (std::vector<uint32_t>{0, 1, 2}));
    // The entry is already kept when the observer hears of it.
    EXPECT_EQ(seen.countAtCall, (std::vector<uint32_t>{1, 2, 3}));

    // Removing the observer stops the notices, not the registering: the indices stay at 3 while
    // the count reaches 4.
    Itemhub_SetRegisterObserver(nullptr, nullptr);
    Register(&DescribeC, nullptr, nullptr);
    EXPECT_EQ(seen.indices.size(), 3u);
    EXPECT_EQ(Itemhub_Count(), 4u);
}

TEST_F(ItemhubTest, ClearForgetsEverythingAndCountingRestarts)
{
    Register(&DescribeA, &GetA, &SetA);
    Register(&DescribeB, &GetB, &SetB);
    Itemhub_Clear();
    EXPECT_EQ(Itemhub_Count(), 0u);
    ItemhubEntry entry{};
    EXPECT_EQ(Itemhub_GetEntry(0, &entry), 0u);
    Register(&DescribeC, nullptr, nullptr);
    // The emptied list hands out index 0 again.
    ASSERT_EQ(Itemhub_GetEntry(0, &entry), 1u);
    EXPECT_EQ(entry.describe, &DescribeC);
}

} // namespace
