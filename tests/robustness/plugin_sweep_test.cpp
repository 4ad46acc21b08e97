// The plug-in's load and every registered item's get and set with each of
// their mappings, allocations and SMIs failed in turn. Items are taken from
// what the load registered, so every item that lands is swept without a
// test of its own. Each run must end with a result code of the item
// contract, leave the host's words of the status record alone, and leave
// nothing mapped, allocated or locked.
#include <dlfcn.h>
#include "include/itemhub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "include/itemhub_host.h"
#include "tests/robustness/fault_sweep.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

constexpr std::int32_t kItemResults[] = {ITEM_RESULT_FAILED,           ITEM_RESULT_OK,
                                         ITEM_RESULT_UNSUPPORTED,      ITEM_RESULT_OK + ITEM_RESULT_DEFAULT,
                                         ITEM_RESULT_BUFFER_TOO_SMALL, ITEM_RESULT_NOT_HANDLED};
// Marks in the words of the status record that belong to the host.
constexpr std::uint32_t kHostWord1 = 0x11111111, kHostWord4 = 0x44444444, kHostWord5 = 0x55555555;

void PrepareBoard(sim::Board &)
{
    StartBoard().SetStrict(false);
    Itemhub_Clear();
}

void *LoadPlugin()
{
    void *module = dlopen(BOARDCTL32_PATH, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    return module;
}

TEST(PluginSweep, LoadEndsWithTheModuleLoadedAndNothingHeld)
{
    SweepFaults({"load", PrepareBoard,
                 [](sim::Board &board, const std::optional<Fault> &fault) -> std::string {
                     LoadPlugin();
                     if (!fault) {
                         EXPECT_GT(Itemhub_Count(), 0u);
                     }
                     ExpectNothingLeftHeld(board);
                     return "";
                 },
                 // Constructors that read firmware variables take steps;
                 // a load of other items takes none.
                 SweepOperation::Expect::kAnything});
}

ItemhubEntry Entry(std::uint32_t index)
{
    ItemhubEntry entry{};
    EXPECT_EQ(Itemhub_GetEntry(index, &entry), 1u);
    return entry;
}

std::string ItemName(const ItemhubEntry &entry)
{
    ItemDescriptor d{};
    entry.describe(&d);
    char text[16];
    std::snprintf(text, sizeof text, "%08X", d.id);
    return text;
}

ItemStatus FreshStatus(std::uint32_t value, std::uint32_t operation)
{
    ItemStatus s{};
    s.reserved1 = kHostWord1;
    s.reserved4 = kHostWord4;
    s.reserved5 = kHostWord5;
    s.value = value;
    s.operation = operation;
    return s;
}

void ExpectContractKept(const ItemStatus &s)
{
    EXPECT_NE(std::find(std::begin(kItemResults), std::end(kItemResults), s.result), std::end(kItemResults))
        << "result " << s.result;
    EXPECT_EQ(s.reserved1, kHostWord1) << "host word 1 written";
    EXPECT_EQ(s.reserved4, kHostWord4) << "host word 4 written";
    EXPECT_EQ(s.reserved5, kHostWord5) << "host word 5 written";
    EXPECT_EQ(s.data, 0u) << "the data word changed";
}

// The value a set stores: what a get of the item read.
std::uint32_t gSetValue = 0;

TEST(PluginSweep, EveryItemsGetAndSetEndAsTheContractSays)
{
    InFreshProcess([] {
        sim::Board &board = sim::Board::Instance();
        PrepareBoard(board);
        ASSERT_NE(LoadPlugin(), nullptr);
        const std::uint32_t count = Itemhub_Count();
        ASSERT_GT(count, 0u);
        for (std::uint32_t i = 0; i < count; ++i) {
            const ItemhubEntry entry = Entry(i);
            const std::string name = ItemName(entry);
            // The runs are forked from the loaded process: a board made in
            // each would not be the one the load left.
            SweepFaults({name + " get", [](sim::Board &) {},
                         [entry](sim::Board &b, const std::optional<Fault> &) -> std::string {
                             ItemStatus s = FreshStatus(0, 0);
                             EXPECT_EQ(entry.get(&s), &s);
                             ExpectContractKept(s);
                             ExpectNothingLeftHeld(b);
                             return "";
                         },
                         SweepOperation::Expect::kAnything, SweepOperation::Prelude::kOnce});
            SweepFaults({name + " set",
                         [entry](sim::Board &) {
                             ItemStatus s = FreshStatus(0, 0);
                             entry.get(&s);
                             gSetValue = s.value;
                         },
                         [entry](sim::Board &b, const std::optional<Fault> &) -> std::string {
                             ItemStatus s = FreshStatus(gSetValue, OPERATION_STORE | OPERATION_APPLY);
                             EXPECT_EQ(entry.set(&s), &s);
                             ExpectContractKept(s);
                             ExpectNothingLeftHeld(b);
                             return "";
                         },
                         SweepOperation::Expect::kAnything, SweepOperation::Prelude::kOnce});
        }
    });
}

} // namespace
