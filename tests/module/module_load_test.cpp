// The plug-in as a host sees it: loaded with dlopen against the simulated
// board and our item host, each scenario in a fresh process.
#include <dlfcn.h>
#include "include/itemhub.h"
#include "include/kernel32_host.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "include/itemhub_host.h"
#include "sim/core/board.h"
#include "sim/core/profile.h"
#include "tests/support/expected_load_order.h"
#include "tests/support/fresh_process.h"

namespace {

// What the host saw, in order: a debug text or the index of a Register call.
struct LoadEvent {
    // Only one of the two fields carries meaning in an event: a debug text leaves registered at
    // -1, and a Register call leaves trace empty. Index 0 is a valid registration, hence -1 as the
    // mark.
    std::string trace;
    int registered = -1;
    bool operator==(const LoadEvent &) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so a failed comparison of event
// lists prints readable entries. PrintToString quotes the text and escapes its line end, which
// makes a missing \r\n visible.
void PrintTo(const LoadEvent &e, std::ostream *out)
{
    if (e.registered >= 0)
        *out << "Register #" << e.registered;
    else
        *out << ::testing::PrintToString(e.trace);
}

// Nothing clears this list. Each scenario relies on its fresh process to start with it empty.
std::vector<LoadEvent> gEvents;

void CollectTrace(const char *text, void *)
{
    gEvents.push_back({text, -1});
}

void CollectRegister(uint32_t index, void *)
{
    gEvents.push_back({"", static_cast<int>(index)});
}

// Loads the plug-in on the board as it stands, in strict mode: an access
// that no simulated device answers is an error of the scenario.
void *LoadModule()
{
    sim::Board::Instance().SetStrict(true);
    // Both observers go in before dlopen, because the texts and registrations under test are
    // produced while the library is loading.
    Kernel32_SetDebugSink(CollectTrace, nullptr);
    Itemhub_SetRegisterObserver(CollectRegister, nullptr);
    // RTLD_NOW makes an unresolved symbol fail here and not at some later call. RTLD_LOCAL keeps
    // the module's symbols, its main among them, out of the scope used to resolve other libraries.
    void *module = dlopen(BOARDCTL32_PATH, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    return module;
}

std::string Trace(const char *what, uint32_t id)
{
    char text[64];
    // The id is padded to eight uppercase hex digits: "register item" with 0x60001 gives "register
    // item 00060001" and a CR LF.
    std::snprintf(text, sizeof text, "%s %08X\r\n", what, id);
    return text;
}

// Every item a load registers, in chain order.
const std::vector<uint32_t> kLoadOrder = ExpectedRegisteredIds();

ItemDescriptor Describe(uint32_t index)
{
    ItemhubEntry entry{};
    EXPECT_EQ(Itemhub_GetEntry(index, &entry), 1u);
    // The descriptor starts zeroed, so a field that describe does not write compares as 0 and not
    // as stack garbage.
    ItemDescriptor d{};
    entry.describe(&d);
    return d;
}

// One helper for both directions. Get and set must each hand back the very pointer they were
// given, which is checked here, so callers only look at the returned copy.
ItemStatus Call(uint32_t index, bool set, uint32_t value = 0, uint32_t operation = 0)
{
    ItemhubEntry entry{};
    EXPECT_EQ(Itemhub_GetEntry(index, &entry), 1u);
    ItemStatus s{};
    s.value = value;
    s.operation = operation;
    EXPECT_EQ(set ? entry.set(&s) : entry.get(&s), &s);
    return s;
}

TEST(ModuleLoad, TracesAndRegistersEveryItemInChainOrder)
{
    InFreshProcess([] {
        LoadModule();
        std::vector<LoadEvent> expected;
        // Item i contributes its "to initialize item" text, the texts of its constructor, its
        // "register item" text and then Register call i. Comparing the whole list checks the
        // interleaving as well as the content.
        for (size_t i = 0; i < kLoadOrder.size(); ++i) {
            expected.push_back({Trace("to initialize item", kLoadOrder[i]), -1});
            for (const std::string &line : ExpectedConstructorTraces(kLoadOrder[i]))
                expected.push_back({line, -1});
            expected.push_back({Trace("register item", kLoadOrder[i]), -1});
            expected.push_back({"", static_cast<int>(i)});
        }
        EXPECT_EQ(gEvents, expected);
        ASSERT_EQ(Itemhub_Count(), kLoadOrder.size());
        for (uint32_t i = 0; i < kLoadOrder.size(); ++i)
            EXPECT_EQ(Describe(i).id, kLoadOrder[i]) << i;
    });
}

struct IdentityCase {
    uint32_t id;
    const char *name; // null: none
    uint32_t step, count;
    uint32_t value;
};

// The rows stand in registration order: the test uses the row number as the item index, so a row
// cannot be moved or inserted freely.
const IdentityCase kIdentity[] = {
    {0x000600A0, nullptr, 0, 0, 0},
    {0x00060001, "Item flag", 0, 0, 0x40},
    {0x00060008, "Item capability", 0, 0, 0},
    {0x00060009, "Item control", 0, 0, 0},
    {0x00070005, "New CPU Installed", 1, 2, 0},
    {0x0006000C, nullptr, 0, 0, 0},
};

TEST(ModuleLoad, IdentityItemsFromTheHostsSide)
{
    InFreshProcess([] {
        LoadModule();
        for (uint32_t i = 0; i < std::size(kIdentity); ++i) {
            const IdentityCase &c = kIdentity[i];
            const ItemDescriptor d = Describe(i);
            EXPECT_EQ(d.id, c.id);
            if (c.name == nullptr)
                EXPECT_EQ(d.name, 0u) << std::hex << c.id;
            else
                EXPECT_STREQ(reinterpret_cast<const char *>(d.name), c.name);
            // The name pointer is copied from the descriptor itself, since its address cannot be
            // predicted and its text was compared above. The memcmp then covers the remaining
            // words, including those that must be 0.
            const ItemDescriptor words{c.id, d.name, ITEM_FLAG_HIDDEN, 0, 0, c.step, c.count, 0, 0, 0};
            EXPECT_EQ(std::memcmp(&d, &words, sizeof d), 0) << std::hex << c.id;

            // The second round reads again after the refused set of the first, so a set that
            // stored 0x77 in spite of its answer would show up in the second get.
            for (int round = 0; round < 2; ++round) {
                const ItemStatus got = Call(i, false);
                EXPECT_EQ(got.result, ITEM_RESULT_OK) << std::hex << c.id;
                EXPECT_EQ(got.value, c.value) << std::hex << c.id;
                // Nothing in the group can be set, and a refused set changes nothing.
                const ItemStatus set = Call(i, true, 0x77, OPERATION_STORE | OPERATION_APPLY);
                EXPECT_EQ(set.result, ITEM_RESULT_UNSUPPORTED) << std::hex << c.id;
            }
        }
    });
}

TEST(ModuleLoad, GroupHeadersAnswerTheirHeaderValue)
{
    // Pairs of item id and the value expected both as the default and from get: 0x040600A0 must
    // give 0x18 in either place.
    const std::vector<std::pair<uint32_t, uint32_t>> headers = {
        {0x030600A0, 0}, {0x040600A0, 0x18}, {0x060600A0, 3}, {0x090600A0, 1},
        {0x0B0600A0, 3}, {0x0E0600A0, 3},    {0x100600A0, 0}, {0x110600A0, 0},
    };
    InFreshProcess([&headers] {
        LoadModule();
        for (const auto &[id, value] : headers) {
            uint32_t index = 0;
            // When the id is absent the search stops at Itemhub_Count(), which the assertion below
            // turns into a failure before the index is used.
            while (index < Itemhub_Count() && Describe(index).id != id)
                ++index;
            ASSERT_LT(index, Itemhub_Count()) << std::hex << id;
            const ItemDescriptor d = Describe(index);
            EXPECT_EQ(d.name, 0u);
            EXPECT_EQ(d.flags, ITEM_FLAG_HIDDEN);
            EXPECT_EQ(d.defaultValue, value);
            const ItemStatus got = Call(index, false);
            EXPECT_EQ(got.result, ITEM_RESULT_OK);
            EXPECT_EQ(got.value, value) << std::hex << id;
            EXPECT_EQ(Call(index, true, 1, OPERATION_STORE).result, ITEM_RESULT_UNSUPPORTED);
        }
    });
}

TEST(ModuleLoad, ReleasesEveryMappingAndAllocationItTook)
{
    InFreshProcess([] {
        sim::Board &board = sim::Board::Instance();
        board.Log().Clear();
        LoadModule();
        const sim::AccountingReport accounts = board.Accounting();
        EXPECT_TRUE(accounts.Clean()) << accounts.openMappings.size() << " mappings and "
                                      << accounts.openAllocations.size() << " allocations open";
        EXPECT_EQ(board.Errors(), std::vector<std::string>{}) << "every access reached a device";
        // Debug text went to the board's capture too, as a debugger would show it.
        EXPECT_EQ(board.Debug().Texts().size(), 2 * kLoadOrder.size() + ExpectedConstructorTraceCount());
    });
}

// An id that is not found records a failure and yields index 0, so the caller carries on with the
// first item while the test already counts as failed.
uint32_t IndexOf(uint32_t id)
{
    for (uint32_t i = 0; i < Itemhub_Count(); ++i) {
        if (Describe(i).id == id)
            return i;
    }
    ADD_FAILURE() << std::hex << id << " was not registered";
    return 0;
}

TEST(ModuleLoad, AStoredSettingReachesTheFirmwareAndIsReadByTheNextLoad)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and the path
    // can only be built after the call.
    char folderTemplate[] = "/tmp/boardctl-state-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::filesystem::path folder = folderTemplate;
    constexpr uint32_t kSpeedStep = 0x0B070060;
    InFreshProcess([&folder] {
        // The board gets its folder before the module is loaded. The folder is all that the two
        // processes share, so the 0 read by the second one must have come from there.
        sim::Board::Instance().Configure(sim::DefaultProfile(), folder);
        LoadModule();
        const uint32_t index = IndexOf(kSpeedStep);
        EXPECT_EQ(Call(index, false).value, 1u);
        EXPECT_EQ(Call(index, true, 0, OPERATION_STORE).result, ITEM_RESULT_OK);
    });
    InFreshProcess([&folder] {
        sim::Board::Instance().Configure(sim::DefaultProfile(), folder);
        LoadModule();
        const ItemStatus got = Call(IndexOf(kSpeedStep), false);
        EXPECT_EQ(got.value, 0u);
        EXPECT_EQ(got.result, ITEM_RESULT_OK | ITEM_RESULT_DEFAULT);
    });
    std::filesystem::remove_all(folder);
}

using ModuleExport = void (*)(uint32_t, uint32_t, uint32_t, uint32_t);

} // namespace

// This program exports a main of its own, as interpreters linked with
// export-dynamic do; the module's exports must never reach it.
static bool gInsideModuleCall = false;
// Counted by main at the end of this file while the flag above is set, so a misdirected call is
// recorded and does not start a second test run inside the first.
static int gHostMainCalls = 0;

namespace {

TEST(ModuleExports, DoNothingAndNeverReachTheHostsMain)
{
    InFreshProcess([] {
        void *module = LoadModule();
        ASSERT_NE(module, nullptr);
        const size_t events = gEvents.size();
        const uint32_t registered = Itemhub_Count();
        for (const char *name : {"main", "mainA", "mainW"}) {
            auto function = reinterpret_cast<ModuleExport>(dlsym(module, name));
            ASSERT_NE(function, nullptr) << name;
            gInsideModuleCall = true;
            function(1, 2, 3, 4);
            gInsideModuleCall = false;
            EXPECT_EQ(gHostMainCalls, 0) << name << " reached the host's main";
        }
        EXPECT_EQ(gEvents.size(), events);
        EXPECT_EQ(Itemhub_Count(), registered);
        // Item 1 still answers its 0x40, which shows that the module keeps working after its
        // exports were called.
        EXPECT_EQ(Call(1, false).value, 0x40u);
    });
}

TEST(ModuleLoad, SecondOpenInTheSameProcessRegistersNothingMore)
{
    InFreshProcess([] {
        void *first = LoadModule();
        const uint32_t registered = Itemhub_Count();
        // For a library that is already loaded, dlopen returns the same handle and raises its
        // reference count without running the initializers again, so no item is registered twice.
        void *second = dlopen(BOARDCTL32_PATH, RTLD_NOW | RTLD_LOCAL);
        EXPECT_EQ(first, second);
        EXPECT_EQ(Itemhub_Count(), registered);
    });
}

} // namespace

int main(int argc, char **argv)
{
    // This check must precede InitGoogleTest. In a call that came from the export test, argc and
    // argv would be the plain integers 1 and 2, and reading argv would crash.
    if (gInsideModuleCall) {
        ++gHostMainCalls;
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
