// The plug-in's load and every registered item's get and set with each of
// their mappings, allocations and SMIs failed in turn. Items are taken from
// what the load registered, so every item that lands is swept without a
// test of its own. A set stores a value other than the one a get read (a
// block of key/value pairs for block items), so a set that never reached
// the board shows. Each faulted run is judged by a table of steps: a
// mapping or an allocation that failed must not be answered as success,
// and the item must then read as before; a firmware-variable request whose
// SMI was dropped cannot be seen (the request block has no status word),
// so the call may go on. Every run must end with a result code of the item
// contract, leave the host's words of the status record alone, and leave
// nothing mapped, allocated or locked (the global lock, the SMBus in-use
// claim).
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "include/itemhub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "include/itemhub_host.h"
#include "sim/devices/acpi/acpi_tables.h"
#include "sim/devices/mailbox/variable_mailbox.h"
#include "tests/robustness/fault_sweep.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

constexpr std::int32_t kItemResults[] = {ITEM_RESULT_FAILED,           ITEM_RESULT_OK,
                                         ITEM_RESULT_UNSUPPORTED,      ITEM_RESULT_OK + ITEM_RESULT_DEFAULT,
                                         ITEM_RESULT_BUFFER_TOO_SMALL, ITEM_RESULT_NOT_HANDLED};
// Marks in the words of the status record that belong to the host.
constexpr std::uint32_t kHostWord1 = 0x11111111, kHostWord4 = 0x44444444, kHostWord5 = 0x55555555;
constexpr std::uint32_t kBlockCapacity = 256;
constexpr std::uint32_t kEndOfPairs = 0xFFFFFFFF;

enum class Outcome : std::uint8_t { kFails, kGoesOn };

bool IsMailboxBuffer(sim::Board &board, const Fault &f)
{
    const auto *mailbox = board.Find<sim::VariableMailbox>();
    return f.kind == StepKind::kMapping && mailbox != nullptr && f.address == mailbox->Buffer();
}
bool IsFacs(sim::Board &board, const Fault &f)
{
    const auto *tables = board.Find<sim::AcpiTables>();
    const auto facs = tables ? tables->FacsAddress() : std::nullopt;
    return f.kind == StepKind::kMapping && facs && f.address == *facs;
}
// The acquisition maps the FACS first; the release maps it again.
bool IsLockAcquisition(sim::Board &board, const Fault &f)
{
    return IsFacs(board, f) && f.repeat % 2 == 0;
}
bool IsLockRelease(sim::Board &board, const Fault &f)
{
    return IsFacs(board, f) && f.repeat % 2 == 1;
}
bool IsPchGpioPage(sim::Board &, const Fault &f)
{
    return f.kind == StepKind::kMapping && (f.address & 0xFF000000) == 0xE0000000;
}
bool IsPciConfigPage(sim::Board &, const Fault &f)
{
    return f.kind == StepKind::kMapping && (f.address & 0xF0000000) == 0xC0000000;
}
bool IsGraphicsRatioPage(sim::Board &, const Fault &f)
{
    return f.kind == StepKind::kMapping && f.address == 0xFEDC5000;
}
bool IsMailboxSmi(sim::Board &board, const Fault &f)
{
    const auto *mailbox = board.Find<sim::VariableMailbox>();
    return f.kind == StepKind::kSmi && mailbox != nullptr && f.value == mailbox->SmiValue();
}
bool IsMapping(sim::Board &, const Fault &f)
{
    return f.kind == StepKind::kMapping;
}
bool IsAllocation(sim::Board &, const Fault &f)
{
    return f.kind == StepKind::kAllocation;
}
bool IsSmi(sim::Board &, const Fault &f)
{
    return f.kind == StepKind::kSmi;
}

struct StepRow {
    const char *what;
    bool (*matches)(sim::Board &, const Fault &);
    Outcome outcome;
    const char *why; // kGoesOn: why the item cannot see the failure
};

// The first row that matches a step is its row.
const StepRow kItemSteps[] = {
    {"firmware-variable mailbox buffer", IsMailboxBuffer, Outcome::kGoesOn,
     "a mailbox whose buffer cannot be mapped reads 0 and writes nothing, and says so to no one"},
    {"firmware-variable request", IsMailboxSmi, Outcome::kGoesOn,
     "the mailbox's request block has no status word: a request the firmware never served reads as served"},
    {"global lock acquisition (FACS)", IsLockAcquisition, Outcome::kFails, ""},
    {"global lock release (FACS)", IsLockRelease, Outcome::kGoesOn,
     "the operation's work is done when the release maps the lock word; the release tries again, and the "
     "lock is checked free after every run"},
    {"PCH GPIO community page", IsPchGpioPage, Outcome::kGoesOn,
     "the pad operations do not test the memory accessor's status"},
    {"PCI configuration page", IsPciConfigPage, Outcome::kGoesOn,
     "the graphics probes count a failed configuration read as 0"},
    {"graphics ratio page", IsGraphicsRatioPage, Outcome::kGoesOn,
     "the graphics ratio item reads and writes its register bytes without testing the accessor's status"},
    {"mapping", IsMapping, Outcome::kFails, ""},
    {"allocation", IsAllocation, Outcome::kFails, ""},
    {"SMI", IsSmi, Outcome::kGoesOn, "no status of the SMI is read"},
};

const StepRow &RowOf(sim::Board &board, const Fault &fault)
{
    for (const StepRow &row : kItemSteps) {
        if (row.matches(board, fault))
            return row;
    }
    return kItemSteps[std::size(kItemSteps) - 1];
}

bool Succeeded(std::int32_t result)
{
    return result == ITEM_RESULT_OK || result == ITEM_RESULT_OK + ITEM_RESULT_DEFAULT;
}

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
                     return fault ? "load: went on" : "";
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

ItemDescriptor DescriptorOf(const ItemhubEntry &entry)
{
    ItemDescriptor d{};
    entry.describe(&d);
    return d;
}

std::string ItemName(const ItemDescriptor &d)
{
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

void ExpectContractKept(const ItemStatus &s, std::uint32_t data)
{
    EXPECT_NE(std::find(std::begin(kItemResults), std::end(kItemResults), s.result), std::end(kItemResults))
        << "result " << s.result;
    EXPECT_EQ(s.reserved1, kHostWord1) << "host word 1 written";
    EXPECT_EQ(s.reserved4, kHostWord4) << "host word 4 written";
    EXPECT_EQ(s.reserved5, kHostWord5) << "host word 5 written";
    EXPECT_EQ(s.data, data) << "the data word changed";
}

// What a get of the item reads: its value word, and its block for a block
// item (one that fills the host's block).
struct Reading {
    std::int32_t result = ITEM_RESULT_NOT_HANDLED;
    std::uint32_t value = 0;
    std::vector<std::uint8_t> block;
    bool operator==(const Reading &other) const = default;
};

Reading Read(const ItemhubEntry &entry)
{
    std::vector<std::uint8_t> block(kBlockCapacity, 0);
    ItemStatus s = FreshStatus(0, 0);
    s.length = kBlockCapacity;
    s.data = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(block.data()));
    entry.get(&s);
    Reading r{s.result, s.value, {}};
    if (s.length > 0 && s.length < kBlockCapacity && std::any_of(block.begin(), block.end(), [](auto b) {
            return b != 0;
        }))
        r.block.assign(block.begin(), block.begin() + s.length);
    return r;
}

// A value of the item's domain other than the one read.
std::uint32_t OtherValue(const ItemDescriptor &d, std::uint32_t read)
{
    if (d.count > 1)
        return (read + 1) % d.count;
    return read ^ 1;
}

// What a set of the item stores: the other value, and for a block item
// pairs that set each key to index 1 (0 where it read 1).
struct SetPlan {
    std::uint32_t value = 0;
    std::vector<std::uint32_t> pairs;
    // An unfaulted set reaches the board and a get then reads what it
    // stored: a faulted set that failed must leave that reading as it was.
    bool readsBack = false;
    Reading before;
};

SetPlan gPlan;

std::vector<std::uint32_t> PairsFor(const Reading &r)
{
    std::vector<std::uint32_t> pairs;
    if (r.block.empty())
        return pairs;
    for (std::uint32_t key = 0; key < 3; ++key)
        pairs.insert(pairs.end(), {key, 1u});
    pairs.push_back(kEndOfPairs);
    pairs.push_back(0);
    return pairs;
}

ItemStatus Set(const ItemhubEntry &entry, SetPlan &plan)
{
    ItemStatus s = FreshStatus(plan.value, OPERATION_STORE | OPERATION_APPLY);
    if (!plan.pairs.empty()) {
        s.length = static_cast<std::uint32_t>(plan.pairs.size() * sizeof(std::uint32_t));
        s.data = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(plan.pairs.data()));
    }
    EXPECT_EQ(entry.set(&s), &s);
    return s;
}

// Whether an unfaulted set of plan, in a child, reaches the board (a port
// or MSR write: an item that only keeps the value in memory does not) and
// is then read back by a get.
bool ReachesTheBoardAndReadsBack(const ItemhubEntry &entry, const SetPlan &plan)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        sim::Board &board = sim::Board::Instance();
        board.Log().Clear();
        SetPlan mine = plan;
        const ItemStatus s = Set(entry, mine);
        const bool wrote = !board.Log()
                                .Select({sim::AccessKind::kPortWrite, sim::AccessKind::kPortWriteRegisters,
                                         sim::AccessKind::kMsrWrite})
                                .empty();
        const Reading after = Read(entry);
        _exit(wrote && Succeeded(s.result) && Succeeded(after.result) && after.value == plan.value &&
                      !(after == plan.before)
                  ? 0
                  : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(PluginSweep, EveryItemsGetAndSetEndAsTheirStepsRowSays)
{
    InFreshProcess([] {
        sim::Board &board = sim::Board::Instance();
        PrepareBoard(board);
        ASSERT_NE(LoadPlugin(), nullptr);
        const std::uint32_t count = Itemhub_Count();
        ASSERT_GT(count, 0u);
        for (std::uint32_t i = 0; i < count; ++i) {
            const ItemhubEntry entry = Entry(i);
            const ItemDescriptor descriptor = DescriptorOf(entry);
            const std::string name = ItemName(descriptor);
            // The runs are forked from the loaded process: a board made in
            // each would not be the one the load left.
            SweepFaults({name + " get", [](sim::Board &) {},
                         [entry](sim::Board &b, const std::optional<Fault> &fault) -> std::string {
                             ItemStatus s = FreshStatus(0, 0);
                             EXPECT_EQ(entry.get(&s), &s);
                             ExpectContractKept(s, 0);
                             ExpectNothingLeftHeld(b);
                             if (!fault)
                                 return "";
                             const StepRow &row = RowOf(b, *fault);
                             if (row.outcome == Outcome::kFails) {
                                 EXPECT_FALSE(Succeeded(s.result)) << "a failed " << row.what
                                                                   << " answered as success";
                                 return std::string("get, ") + row.what + ": " +
                                        (Succeeded(s.result) ? "answered success" : "failed, as it must");
                             }
                             return std::string("get, ") + row.what + ": went on (" + row.why + ")";
                         },
                         SweepOperation::Expect::kAnything, SweepOperation::Prelude::kOnce});
            SweepFaults({name + " set",
                         [entry, descriptor](sim::Board &) {
                             // Once, before the runs are forked: what the
                             // item reads, what the set stores, and whether
                             // a get then reads it back.
                             const Reading before = Read(entry);
                             gPlan = {OtherValue(descriptor, before.value), PairsFor(before), false, before};
                             gPlan.readsBack = ReachesTheBoardAndReadsBack(entry, gPlan);
                             if (gPlan.readsBack)
                                 std::printf("%08X set: reaches the board and reads back\n", descriptor.id);
                         },
                         [entry](sim::Board &b, const std::optional<Fault> &fault) -> std::string {
                             SetPlan plan = gPlan;
                             const std::uint32_t data = plan.pairs.empty()
                                                            ? 0
                                                            : static_cast<std::uint32_t>(
                                                                  reinterpret_cast<std::uintptr_t>(plan.pairs.data()));
                             const ItemStatus s = Set(entry, plan);
                             ExpectContractKept(s, data);
                             ExpectNothingLeftHeld(b);
                             if (!fault)
                                 return "";
                             const StepRow &row = RowOf(b, *fault);
                             if (row.outcome == Outcome::kFails) {
                                 EXPECT_FALSE(Succeeded(s.result)) << "a failed " << row.what
                                                                   << " answered as success";
                                 if (plan.readsBack) {
                                     EXPECT_TRUE(Read(entry) == plan.before)
                                         << "a set that failed changed what the item reads";
                                 }
                                 return std::string("set, ") + row.what + ": " +
                                        (Succeeded(s.result) ? "answered success" : "failed, as it must");
                             }
                             return std::string("set, ") + row.what + ": went on (" + row.why + ")";
                         },
                         SweepOperation::Expect::kAnything, SweepOperation::Prelude::kOnce});
        }
    });
}

} // namespace
