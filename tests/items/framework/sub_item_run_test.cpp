// Numbered runs of sub-items and index-to-code tables: lookups inside the
// run or table, refusals outside it.
#include "items/framework/sub_item_run.h"

#include <gtest/gtest.h>

#include "items/framework/code_table.h"
#include "items/framework/registration.h"
#include "tests/support/fresh_process.h"

namespace {

constexpr ItemKey kFirst = ItemKey{0x7FFF0010};
using CoreRun = SubItemRun<kFirst, 4>;
// Listed members need not be consecutive.
using Listed = SubItemList<ItemKey{0x7FFF0012}, ItemKey{0x7FFF0010}>;

// Members 0, 1 and 3 of the run exist; the chain leaves 0x7FFF0012 out, so
// member 2's slot stays empty.
constexpr RegistrationStep kSteps[] = {
    InternalItem<ItemKey{0x7FFF0010}, C_CONST_ITEM, 100u>(),
    InternalItem<ItemKey{0x7FFF0011}, C_CONST_ITEM, 101u>(),
    InternalItem<ItemKey{0x7FFF0013}, C_CONST_ITEM, 103u>(),
};
// All three steps are internal, so registered is 0 and silent equals the number of steps.
constexpr RegistrationChain kChain =
    ChainOf({.group = 0x7F, .steps = 3, .registered = 0, .silent = 3}, kSteps);

// One index to look up and the status expected for it. A failed lookup is expected to give the
// value 0.
struct RunCase {
    uint32_t index;
    int32_t result;
    uint32_t value;
};

TEST(SubItemRun, ReachesEachMemberByIndexAndNothingOutside)
{
    static_assert(CoreRun::kLength == 4);
    // A member's key is the first id plus the index: 0x7FFF0010 + 3 = 0x7FFF0013.
    static_assert(CoreRun::Key(3) == ItemKey{0x7FFF0013});
    InFreshProcess([] {
        RunRegistrationChain(kChain);
        // The largest index must be refused as an index: added to the first id it would wrap round
        // to 0x7FFF000F, just below the run.
        const RunCase cases[] = {
            {0, ITEM_RESULT_OK, 100},
            {1, ITEM_RESULT_OK, 101},
            {2, ITEM_RESULT_FAILED, 0}, // an empty slot inside the run
            {3, ITEM_RESULT_OK, 103},
            {4, ITEM_RESULT_FAILED, 0}, // one past the run, though 0x7FFF0014 could exist
            {0xFFFFFFFF, ITEM_RESULT_FAILED, 0},
        };
        for (const RunCase &c : cases) {
            const ItemStatus status = GetRunMember<CoreRun>(c.index);
            EXPECT_EQ(status.result, c.result) << "member " << c.index;
            EXPECT_EQ(status.value, c.value) << "member " << c.index;
        }
        EXPECT_EQ(CoreRun::Slot(4), nullptr);
        // A list goes by the position of its keys, so index 1 is 0x7FFF0010. Index 0 names
        // 0x7FFF0012, which the chain never creates, and index 2 is past the list; both give null.
        EXPECT_EQ(Listed::Slot(1), ItemSlot<kFirst>);
        EXPECT_EQ(Listed::Slot(0), nullptr);
        EXPECT_EQ(Listed::Slot(2), nullptr);
        ItemStatus forwarded{};
        // The return value tells whether a member was reached, not whether it accepted the set.
        // Member 1 exists and refuses, so the call returns true and the refusal is in the record.
        EXPECT_FALSE(ForwardSetRunMember<CoreRun>(4, &forwarded));
        EXPECT_TRUE(ForwardSetRunMember<CoreRun>(1, &forwarded));
        EXPECT_EQ(forwarded.result, ITEM_RESULT_UNSUPPORTED) << "the constant item refuses sets";
        EXPECT_EQ(SetRunMember<CoreRun>(7, 1, OPERATION_STORE).result, ITEM_RESULT_FAILED);
    });
}

// These are compile-time checks, so a changed length or key stops the build instead of failing a
// test run.
TEST(SubItemRun, TheCoreRatioRunsOfGroup03)
{
    static_assert(DefaultPerformanceCoreRatios::kLength == 8);
    static_assert(DefaultPerformanceCoreRatios::Key(5) == ItemKey::kDefaultPerformanceCoreRatio5);
    static_assert(IdOf(StoredPerformanceCoreRatios::Key(0)) == 0x03FF0002);
    static_assert(IdOf(StoredEfficientCoreRatios::Key(7)) == 0x03FF0019);
}

const char *const kFrequencies[] = {"750 kHz", "1000 kHz", "1250 kHz", "1500 kHz"};
// Codes and names are matched by position, so 0x80 belongs to index 2, "1250 kHz".
constexpr auto kFrequencyCodes = CodesFor<uint8_t>(kFrequencies, {0x00, 0x40, 0x80, 0xC0});
// The code 10 stands at indexes 1 and 2, so a search by code has to choose one.
constexpr auto kStepCodes = CodesForCount<3, uint16_t>({5, 10, 10});

TEST(CodeTable, CodesByIndexAndIndexByCode)
{
    static_assert(kFrequencyCodes.kCount == 4);
    uint8_t code = 0x11;
    EXPECT_TRUE(kFrequencyCodes.CodeOf(2, &code));
    EXPECT_EQ(code, 0x80);
    EXPECT_FALSE(kFrequencyCodes.CodeOf(4, &code));
    EXPECT_EQ(code, 0x80) << "a refused lookup leaves the output";

    // The start value 99 is no valid index. The refused search for 0x20 must then leave the 3
    // found before it.
    uint32_t index = 99;
    EXPECT_TRUE(kFrequencyCodes.IndexOf(0xC0, &index));
    EXPECT_EQ(index, 3u);
    EXPECT_FALSE(kFrequencyCodes.IndexOf(0x20, &index));
    EXPECT_EQ(index, 3u);
    EXPECT_TRUE(kStepCodes.IndexOf(10, &index));
    EXPECT_EQ(index, 1u) << "the first entry with the code";
}

} // namespace
