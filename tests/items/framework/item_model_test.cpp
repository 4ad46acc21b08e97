#include "items/framework/item_model.h"

#include <gtest/gtest.h>

#include <cstring>

#include <vector>

namespace {

// Apart from the id and default, the values are fixed: minimum 0xFE000010 with a scale code in its
// top byte, step 5, count 3 and limits 16 to 26.
ItemDescriptor Descriptor(ItemId id, uint32_t defaultValue = 0)
{
    return ItemDescriptor{id, 0, 0, defaultValue, 0xFE000010, 5, 3, 0, 16, 26};
}

// 0x77 and 0x5555 are marks. If either is still there after a call, the item did not write that
// field.
ItemStatus Status(uint32_t value = 0x5555, uint32_t operation = 0)
{
    ItemStatus s{};
    s.result = 0x77;
    s.value = value;
    s.operation = operation;
    return s;
}

TEST(C_ITEM, AnswersUnsupportedAndLeavesValue)
{
    C_ITEM item(Descriptor(0x03060001));
    ItemStatus s = Status();
    item.GetItem(&s);
    EXPECT_EQ(s.result, ITEM_RESULT_UNSUPPORTED);
    EXPECT_EQ(s.value, 0x5555u);
    s = Status();
    item.SetItem(&s);
    EXPECT_EQ(s.result, ITEM_RESULT_UNSUPPORTED);
    EXPECT_EQ(s.value, 0x5555u);
}

TEST(C_ITEM, DescribeCopiesTheDescriptorAndAccessorsReadIt)
{
    const ItemDescriptor d = Descriptor(0x0E080020, 4);
    C_ITEM item(d);
    ItemDescriptor out;
    // The fill makes the byte comparison below fail if Describe leaves part of the record
    // unwritten.
    std::memset(&out, 0xCC, sizeof out);
    item.Describe(&out);
    EXPECT_EQ(std::memcmp(&out, &d, sizeof d), 0);
    EXPECT_EQ(item.GetId(), 0x0E080020u);
    EXPECT_EQ(item.GetDefault(), 4u);
    EXPECT_EQ(item.GetStep(), 5u);
    // The scale code in bits 31-24 is not part of the minimum.
    EXPECT_EQ(item.GetMinimum(), 0x10u);
    item.SetDefault(9);
    item.Describe(&out);
    EXPECT_EQ(out.defaultValue, 9u);
}

TEST(C_CONST_ITEM, AnswersItsConstantAndRefusesSets)
{
    C_CONST_ITEM item(Descriptor(0x00060001, 7), 0x40);
    for (int i = 0; i < 2; ++i) {
        ItemStatus s = Status();
        item.GetItem(&s);
        EXPECT_EQ(s.result, ITEM_RESULT_OK);
        EXPECT_EQ(s.value, 0x40u);
    }
    // The set carries a value other than the constant, so the get after it would show a change if
    // the refusal had still stored something.
    ItemStatus s = Status(1, OPERATION_STORE | OPERATION_APPLY);
    item.SetItem(&s);
    EXPECT_EQ(s.result, ITEM_RESULT_UNSUPPORTED);
    s = Status();
    item.GetItem(&s);
    EXPECT_EQ(s.value, 0x40u);
}

TEST(C_VALUE_ITEM, AnswersItsDefaultValue)
{
    C_VALUE_ITEM item(Descriptor(0x040600A0, 0x18));
    ItemStatus s = Status();
    item.GetItem(&s);
    EXPECT_EQ(s.result, ITEM_RESULT_OK);
    EXPECT_EQ(s.value, 0x18u);
    s = Status(3, OPERATION_STORE);
    item.SetItem(&s);
    EXPECT_EQ(s.result, ITEM_RESULT_UNSUPPORTED);
    item.SetDefault(5);
    s = Status();
    item.GetItem(&s);
    EXPECT_EQ(s.value, 5u);
}

// A cached item over a storage cell that counts its reads and writes.
class CountingItem : public C_CACHED_ITEM {
public:
    CountingItem(const ItemDescriptor &d, uint32_t value) : C_CACHED_ITEM(d), stored(value) {}
    void ReadValue(uint32_t *value) override
    {
        ++reads;
        *value = stored;
    }
    uint32_t WriteValue(uint32_t value) override
    {
        writes.push_back(value);
        return writeStatus;
    }

    uint32_t stored;
    uint32_t writeStatus = 0;
    int reads = 0;
    std::vector<uint32_t> writes;
};

TEST(C_CACHED_ITEM, ReadsTheStorageOnceAndMarksTheDefault)
{
    CountingItem item(Descriptor(0x0B070060, 1), 1);
    for (int i = 0; i < 3; ++i) {
        ItemStatus s = Status();
        item.GetItem(&s);
        EXPECT_EQ(s.value, 1u);
        // The stored 1 equals the descriptor's default, so the default mark is added to the OK
        // result, on cached answers as well as on the first.
        EXPECT_EQ(s.result, ITEM_RESULT_OK | ITEM_RESULT_DEFAULT);
    }
    EXPECT_EQ(item.reads, 1);
}

TEST(C_CACHED_ITEM, StoringSetUpdatesCacheAndStorageWithoutRereading)
{
    CountingItem item(Descriptor(0x0B070060, 1), 1);
    ItemStatus s = Status();
    item.GetItem(&s);
    s = Status(0, OPERATION_STORE);
    item.SetItem(&s);
    EXPECT_EQ(s.result, ITEM_RESULT_OK);
    EXPECT_EQ(item.writes, std::vector<uint32_t>{0});
    s = Status();
    item.GetItem(&s);
    // The storage cell still holds 1 here, so 0 is the cached value. It differs from the default
    // 1, which is why the next result has no default mark.
    EXPECT_EQ(s.value, 0u);
    EXPECT_EQ(s.result, ITEM_RESULT_OK);
    EXPECT_EQ(item.reads, 1);
}

TEST(C_CACHED_ITEM, AStoreTheStorageRefusedFailsAndKeepsTheCache)
{
    CountingItem item(Descriptor(0x0B070060, 1), 1);
    ItemStatus s = Status();
    item.GetItem(&s);
    item.writeStatus = 0x80000002;
    s = Status(0, OPERATION_STORE);
    item.SetItem(&s);
    EXPECT_EQ(s.result, ITEM_RESULT_FAILED);
    EXPECT_EQ(item.writes, std::vector<uint32_t>{0});
    s = Status();
    item.GetItem(&s);
    EXPECT_EQ(s.value, 1u) << "the cache as it was";
    EXPECT_EQ(item.reads, 1);
}

TEST(C_CACHED_ITEM, StoringSetBeforeAnyGetAvoidsTheRead)
{
    CountingItem item(Descriptor(0x0B070060, 0), 1);
    ItemStatus s = Status(2, OPERATION_STORE | OPERATION_APPLY);
    item.SetItem(&s);
    s = Status();
    item.GetItem(&s);
    EXPECT_EQ(s.value, 2u);
    // The set filled the cache with 2, so the first get has no reason to go to the storage, which
    // would have answered 1.
    EXPECT_EQ(item.reads, 0);
}

TEST(C_CACHED_ITEM, SetWithoutStoreChangesNothing)
{
    // Neither operation word has the store bit. The set still answers OK, but the later get must
    // read 7 from the storage, which shows that the 3 was not cached either.
    for (uint32_t operation : {0u, static_cast<uint32_t>(OPERATION_APPLY)}) {
        CountingItem item(Descriptor(0x0B070060, 0), 7);
        ItemStatus s = Status(3, operation);
        item.SetItem(&s);
        EXPECT_EQ(s.result, ITEM_RESULT_OK) << operation;
        EXPECT_TRUE(item.writes.empty()) << operation;
        s = Status();
        item.GetItem(&s);
        EXPECT_EQ(s.value, 7u) << operation;
        EXPECT_EQ(item.reads, 1) << operation;
    }
}

// All ones cannot be held as a cached value, so a cell that contains it costs one read per get:
// two gets, two reads.
TEST(C_CACHED_ITEM, StoredAllOnesIsReadEveryTime)
{
    CountingItem item(Descriptor(0x0B070060, 0), 0xFFFFFFFF);
    for (int i = 0; i < 2; ++i) {
        ItemStatus s = Status();
        item.GetItem(&s);
        EXPECT_EQ(s.value, 0xFFFFFFFFu);
        EXPECT_EQ(s.result, ITEM_RESULT_OK);
    }
    EXPECT_EQ(item.reads, 2);
}

TEST(C_CACHED_ITEM, PlainStorageReportsAllOnes)
{
    // Without an override of ReadValue the item reports all ones, and this still counts as the
    // default when the descriptor's default is all ones too.
    C_CACHED_ITEM plain(Descriptor(0x0B070060, 0));
    ItemStatus s = Status();
    plain.GetItem(&s);
    EXPECT_EQ(s.value, 0xFFFFFFFFu);
    EXPECT_EQ(s.result, ITEM_RESULT_OK);

    C_CACHED_ITEM plainDefault(Descriptor(0x0B070060, 0xFFFFFFFF));
    s = Status();
    plainDefault.GetItem(&s);
    EXPECT_EQ(s.result, ITEM_RESULT_OK | ITEM_RESULT_DEFAULT);
}

// An item whose operations return before writing a result, as one that
// cannot take a lock does.
class EarlyReturnItem : public C_ITEM {
public:
    using C_ITEM::C_ITEM;
    void GetItem(ItemStatus *) override {}
    void SetItem(ItemStatus *) override {}
};

TEST(EntryAdapters, PresetNotHandledAndReturnTheRecord)
{
    EarlyReturnItem early(Descriptor(0x06040013));
    ItemStatus s = Status();
    EXPECT_EQ(HostGetItem(&early, &s), &s);
    // The item wrote nothing, so this result comes from the adapter, which replaced the 0x77 mark
    // before calling the item.
    EXPECT_EQ(s.result, ITEM_RESULT_NOT_HANDLED);
    s = Status();
    EXPECT_EQ(HostSetItem(&early, &s), &s);
    EXPECT_EQ(s.result, ITEM_RESULT_NOT_HANDLED);

    C_CONST_ITEM constant(Descriptor(0x00060001), 0x40);
    s = Status();
    EXPECT_EQ(HostGetItem(&constant, &s), &s);
    EXPECT_EQ(s.result, ITEM_RESULT_OK);
    s = Status();
    HostSetItem(&constant, &s);
    EXPECT_EQ(s.result, ITEM_RESULT_UNSUPPORTED);
}

TEST(EntryAdapters, LeaveReservedWordsAlone)
{
    C_CONST_ITEM constant(Descriptor(0x00060001), 0x40);
    ItemStatus s = Status();
    // Each reserved word gets its own mark, so an overwritten word and two exchanged words would
    // both be noticed.
    s.reserved1 = 0x11;
    s.reserved4 = 0x44;
    s.reserved5 = 0x55;
    HostGetItem(&constant, &s);
    HostSetItem(&constant, &s);
    EXPECT_EQ(s.reserved1, 0x11u);
    EXPECT_EQ(s.reserved4, 0x44u);
    EXPECT_EQ(s.reserved5, 0x55u);
}

} // namespace
