// The item client over a small registry of test items: what the callbacks
// receive, how items are found and how set values are parsed.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <cstring>
#include <vector>

#include "tools/item_client/item_client.h"

namespace {

using namespace itemhost;

// Gives the 32-bit form in which the records carry addresses; the client can turn it back into the
// same pointer only if the address fits in 32 bits.
uint32_t Word(const void *pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// The null sits between two words to show that an absent option does not shift the ones after it.
const char *const kModes[] = {"Manual", nullptr, "Auto"};

// What the callbacks saw, so a test can check the records the host passed.
struct Seen {
    // Copies of the records as they arrived, taken before the callbacks write to them.
    std::vector<ItemDescriptor> describeIn;
    std::vector<ItemStatus> getIn, setIn;
} gSeen;

std::array<ItemDescriptor, 6> gDescriptors;

void Fill()
{
    // The rows differ on purpose: "Dup" and "DUP" are the same name when case is ignored, the
    // fifth row has no name, and the last name holds a byte outside ASCII, which a key may give
    // raw or escaped.
    gDescriptors = {{
        {0x06040013, Word("CPU Fan"), ITEM_FLAG_MONITOR, 0, 0, 0, 0, 0, 0, 0},
        {0x10070030, Word("Fan Mode"), 0, 2, 0, 0, 3, Word(kModes), 0, 0},
        {0x0B080050, Word("Dup"), 0, 0, 0, 0, 0, 0, 0, 0},
        {0x0B080051, Word("DUP"), 0, 0, 0, 0, 0, 0, 0, 0},
        {0x03020020, 0, 0, 0, 0x00FFFE0Cu, 5, 201, 0, 0, 0},
        {0x06030015, Word("Temp\xE9"), 0, 0, 0, 0, 0, 0, 0, 0},
    }};
}

// The callbacks receive only the record and no hint of which item is meant, so each item gets its
// own instantiation.
template <size_t I>
void Describe(ItemDescriptor *d)
{
    gSeen.describeIn.push_back(*d);
    *d = gDescriptors[I];
}

template <size_t I>
ItemStatus *Get(ItemStatus *s)
{
    gSeen.getIn.push_back(*s);
    // Leave litter in the record: the next call must get a fresh one.
    s->reserved1 = s->reserved4 = s->reserved5 = 0xDEAD;
    // The value tells which item answered: item 0 gives 1000, item 4 gives 1004.
    s->value = 1000 + I;
    s->result = ITEM_RESULT_OK;
    return s;
}

template <size_t I>
ItemStatus *Set(ItemStatus *s)
{
    gSeen.setIn.push_back(*s);
    s->result = ITEM_RESULT_OK;
    return s;
}

const std::array<ItemhubEntry, 6> kEntries{{
    {&Describe<0>, &Get<0>, &Set<0>},
    {&Describe<1>, &Get<1>, &Set<1>},
    {&Describe<2>, &Get<2>, &Set<2>},
    {&Describe<3>, &Get<3>, &Set<3>},
    {&Describe<4>, &Get<4>, &Set<4>},
    {&Describe<5>, &Get<5>, &Set<5>},
}};

uint32_t Count()
{
    return static_cast<uint32_t>(kEntries.size());
}
uint32_t Entry(uint32_t index, ItemhubEntry *entry)
{
    // The client reads 0 as "no such entry" and skips it, and 1 as an entry filled in.
    if (index >= kEntries.size())
        return 0;
    *entry = kEntries[index];
    return 1;
}

bool IsZero(const ItemStatus &s)
{
    const ItemStatus zero{};
    // Comparing bytes covers the reserved fields too, so litter left in any of them shows up.
    return std::memcmp(&s, &zero, sizeof s) == 0;
}

class ItemClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: building the client runs the describe callbacks at once, so the
        // descriptors must be filled by then, and clearing gSeen afterwards would throw away the
        // records the tests examine.
        Fill();
        gSeen = {};
        client.emplace(ItemhubApi{&Count, &Entry});
    }
    const HostItem &ById(uint32_t id)
    {
        const FindResult found = client->Find(std::to_string(id));
        EXPECT_NE(found.item, nullptr) << found.error;
        return *found.item;
    }
    std::optional<ItemClient> client;
};

TEST_F(ItemClientTest, DescribesEveryEntryInOrderWithZeroedRecords)
{
    ASSERT_EQ(client->Items().size(), 6u);
    ASSERT_EQ(gSeen.describeIn.size(), 6u);
    const ItemDescriptor zero{};
    // Describe overwrites the record it gets, so a record reused by the host would arrive non-zero
    // from the second call on.
    for (const ItemDescriptor &in : gSeen.describeIn)
        EXPECT_EQ(std::memcmp(&in, &zero, sizeof in), 0);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(client->Items()[i].index, i);
        EXPECT_EQ(client->Items()[i].view.raw.id, gDescriptors[i].id);
    }
}

TEST_F(ItemClientTest, DecodesNameAndOptionsWithNullEntries)
{
    const ItemView &fan = client->Items()[0].view;
    EXPECT_EQ(fan.name, "CPU Fan");
    EXPECT_FALSE(fan.hasOptions);
    EXPECT_TRUE(fan.options.empty());

    const ItemView &mode = client->Items()[1].view;
    ASSERT_TRUE(mode.hasOptions);
    ASSERT_EQ(mode.options.size(), 3u);
    EXPECT_EQ(mode.options[0], "Manual");
    EXPECT_EQ(mode.options[1], std::nullopt);
    EXPECT_EQ(mode.options[2], "Auto");

    // A name address of 0 gives no name at all, which is not the same as an empty name.
    EXPECT_EQ(client->Items()[4].view.name, std::nullopt);
}

struct FindCase {
    const char *key;
    uint32_t id; // 0: not found
    // Compared in full when id is 0; for a found item it is not read, and the lookup's error must
    // be empty.
    const char *error;
};

// GoogleTest finds this by the argument's type and uses it to show a parameter, which it would
// otherwise print as raw bytes.
void PrintTo(const FindCase &c, std::ostream *os)
{
    *os << "key '" << c.key << "'";
}

// Takes over the fixture, so each key is looked up in a newly built client.
class FindTest : public ItemClientTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindTest, FindsByIdOrName)
{
    const FindCase &c = GetParam();
    const FindResult found = client->Find(c.key);
    if (c.id != 0) {
        // An assertion, not an expectation, because the next line follows the pointer.
        ASSERT_NE(found.item, nullptr) << c.key << ": " << found.error;
        EXPECT_EQ(found.item->view.raw.id, c.id) << c.key;
        EXPECT_TRUE(found.error.empty());
    } else {
        EXPECT_EQ(found.item, nullptr) << c.key;
        EXPECT_EQ(found.error, c.error) << c.key;
    }
}

// The numeric keys cover both spellings of the hex prefix, a dropped leading zero and decimal:
// 100925459 is 0x06040013. "CPU" and "CPU Fan " fail because names match whole and untrimmed.
// "dup" fits two items, which the error lists in registration order, while "monitor/Fan Mode" fits
// none, as that item is in the boot group. The last key shows that an unprintable byte is escaped
// in the message.
INSTANTIATE_TEST_SUITE_P(
    Keys, FindTest,
    ::testing::Values(FindCase{"0x06040013", 0x06040013, ""}, FindCase{"0X10070030", 0x10070030, ""},
                      FindCase{"0x3020020", 0x03020020, ""}, FindCase{"100925459", 0x06040013, ""},
                      FindCase{"cpu fan", 0x06040013, ""}, FindCase{"FAN MODE", 0x10070030, ""},
                      FindCase{"CPU", 0, "no item has the id or name 'CPU'"},
                      FindCase{"CPU Fan ", 0, "no item has the id or name 'CPU Fan '"},
                      FindCase{"0x06040014", 0, "no item has the id or name '0x06040014'"},
                      FindCase{"dup", 0,
                               "the name 'dup' is ambiguous: it names 0x0B080050 (power/Dup) 0x0B080051 "
                               "(power/DUP); give the id or the qualified name"},
                      FindCase{"monitor/CPU fan", 0x06040013, ""}, FindCase{"fan mode", 0x10070030, ""},
                      FindCase{"boot/Fan Mode", 0x10070030, ""},
                      FindCase{"monitor/Fan Mode", 0, "no item has the id or name 'monitor/Fan Mode'"},
                      FindCase{"", 0, "an empty item name names no item"},
                      FindCase{"Temp\xE9", 0x06030015, ""}, FindCase{"TEMP\\xe9", 0x06030015, ""},
                      FindCase{"Temp\x1B", 0, "no item has the id or name 'Temp\\x1B'"}));

TEST_F(ItemClientTest, EveryGetHasAFreshZeroedRecord)
{
    const HostItem &fan = client->Items()[0];
    const ItemStatus first = client->Get(fan);
    const ItemStatus second = client->Get(fan);
    // Item 0 answers 1000 + 0, which shows that the callback's answer comes back to the caller.
    EXPECT_EQ(first.value, 1000u);
    EXPECT_EQ(second.result, ITEM_RESULT_OK);
    ASSERT_EQ(gSeen.getIn.size(), 2u);
    EXPECT_TRUE(IsZero(gSeen.getIn[0]));
    // The first call left litter in its record, so this fails if the host passes that record
    // again.
    EXPECT_TRUE(IsZero(gSeen.getIn[1]));
}

TEST_F(ItemClientTest, GetWithBlockPassesItsAddressAndCapacity)
{
    std::array<uint8_t, 88> block{};
    client->Get(client->Items()[4], block);
    ASSERT_EQ(gSeen.getIn.size(), 1u);
    // On the way in, length is the room in the block, here all 88 bytes of the array.
    EXPECT_EQ(gSeen.getIn[0].length, 88u);
    EXPECT_EQ(gSeen.getIn[0].data, Word(block.data()));
    EXPECT_EQ(gSeen.getIn[0].value, 0u);
}

TEST_F(ItemClientTest, SetPassesValueAndOperationOnly)
{
    client->Set(client->Items()[1], 2, OPERATION_STORE | OPERATION_APPLY);
    // With value and operation both 0 and no block, the whole record must arrive zeroed, which the
    // last check relies on.
    client->Set(client->Items()[1], 0, 0);
    ASSERT_EQ(gSeen.setIn.size(), 2u);
    ItemStatus expected{};
    expected.value = 2;
    expected.operation = OPERATION_STORE | OPERATION_APPLY;
    // Comparing the whole record also proves that length and data stay 0 when no block is given.
    EXPECT_EQ(std::memcmp(&gSeen.setIn[0], &expected, sizeof expected), 0);
    EXPECT_TRUE(IsZero(gSeen.setIn[1]));
}

} // namespace
