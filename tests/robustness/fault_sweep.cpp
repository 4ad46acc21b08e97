/*
 * Runs an operation once to count its mappings, allocations and SMIs, then once more for each of
 * these steps with just that step made to fail. The runs are forked from one prepared process, so
 * they start from the same state, and a step number found in the counting run means the same step
 * in a later one. Counts and SMI ports come back through a pipe, because what a child writes to
 * memory is lost to its parent. A fault run must also leave the fault in the board's log, or it
 * has tested nothing. Judging the outcome is left to the operation's own callback, and
 * ExpectNothingLeftHeld checks a board for leftovers.
 */
#include "tests/robustness/fault_sweep.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "sim/devices/acpi/acpi_tables.h"
#include "tests/support/fresh_process.h"

namespace {

// Writes to this port count as SMIs whatever the FADT says. It also stands in for the FADT's port
// when the board has no such table.
constexpr std::uint64_t kServicePort = 0xB2;
// Bit 1 of the ACPI global lock. Bit 0 beside it only says that someone is waiting.
constexpr std::uint32_t kLockOwned = 2;

// The FADT's SMI command port as the board's table holds it.
std::uint64_t FadtSmiPort(sim::Board &board)
{
    const auto *tables = board.Find<sim::AcpiTables>();
    const auto fadt = tables ? tables->Table("FACP") : std::nullopt;
    // "FACP" is the signature of the FADT, whose SMI command port is the 32-bit field at offset
    // 48. It is read from the board's memory on each call, so it follows a board that was
    // configured differently.
    return fadt ? board.Memory().ReadValue(fadt->address + 48, 4) : kServicePort;
}

// Both kinds of port write count, reads do not. When the two ports are the same, a write still
// counts once.
bool IsSmi(const sim::AccessRecord &r, std::uint64_t fadtPort)
{
    return (r.kind == sim::AccessKind::kPortWrite || r.kind == sim::AccessKind::kPortWriteRegisters) &&
           (r.address == kServicePort || r.address == fadtPort);
}

// Counts all that is in the log, failed steps included, so the log must have been emptied just
// before the run.
StepCounts Count(sim::Board &board)
{
    StepCounts counts;
    const std::uint64_t fadtPort = FadtSmiPort(board);
    for (const sim::AccessRecord &r : board.Log().Records()) {
        if (r.kind == sim::AccessKind::kMap)
            ++counts.mappings;
        else if (r.kind == sim::AccessKind::kAllocate)
            ++counts.allocations;
        else if (IsSmi(r, fadtPort))
            ++counts.smis;
    }
    return counts;
}

// Arms the fault. An SMI is failed by dropping the write that raises it:
// the k-th SMI of the counting run is the n-th write to its port.
void Arm(sim::Board &board, const Fault &fault, const std::vector<std::uint64_t> &smiPorts)
{
    switch (fault.kind) {
    case StepKind::kMapping:
        board.Faults().FailMapping(sim::CallWindow::At(fault.step));
        break;
    case StepKind::kAllocation:
        board.Faults().FailAllocation(sim::CallWindow::At(fault.step));
        break;
    case StepKind::kSmi: {
        // Steps are numbered from 1, the vector from 0.
        const std::uint64_t port = smiPorts[fault.step - 1];
        // Faults on writes are counted per port, so the overall number has to be converted. With
        // SMIs to the ports A, B, A, step 3 is a write to A, and A occurs twice among the first
        // three, so the second write to A is dropped.
        const auto ordinal =
            static_cast<std::uint32_t>(std::count(smiPorts.begin(), smiPorts.begin() + fault.step, port));
        board.Faults().DropPortWrites(static_cast<std::uint32_t>(port), sim::CallWindow::At(ordinal));
        break;
    }
    }
}

// Whether the run reached the step that was to fail.
bool Fired(sim::Board &board, const Fault &fault)
{
    // One matching record is enough, because the log was emptied and a single fault armed before
    // the run.
    const auto &records = board.Log().Records();
    return std::any_of(records.begin(), records.end(), [&](const sim::AccessRecord &r) {
        switch (fault.kind) {
        case StepKind::kMapping:
            return r.kind == sim::AccessKind::kMap && r.failed;
        case StepKind::kAllocation:
            return r.kind == sim::AccessKind::kAllocate && r.failed;
        case StepKind::kSmi:
            return r.note.starts_with("fault: write dropped");
        }
        return false;
    });
}

// What the prelude left in the log and the faults is not the run's.
void Forget(sim::Board &board)
{
    // Has to run before Arm, since clearing the faults would also remove the one just armed.
    board.Faults().Clear();
    board.Log().Clear();
    (void)board.TakeErrors();
}

} // namespace

std::uint32_t StepCounts::Of(StepKind kind) const
{
    switch (kind) {
    case StepKind::kMapping:
        return mappings;
    case StepKind::kAllocation:
        return allocations;
    case StepKind::kSmi:
        return smis;
    }
    // Reached only for a value outside the enumeration; with a count of zero there is nothing to
    // sweep.
    return 0;
}

bool IsSmiPort(std::uint64_t port)
{
    return port == kServicePort || port == FadtSmiPort(sim::Board::Instance());
}

std::string Describe(const Fault &fault)
{
    static constexpr const char *kNames[] = {"mapping", "allocation", "SMI"};
    // The names are indexed by the value of the kind, so they must stay in the order of the
    // StepKind enumerators. A result reads "mapping 3 fails".
    return std::string(kNames[static_cast<int>(fault.kind)]) + " " + std::to_string(fault.step) + " fails";
}

namespace {

// The counting run, in a child of the prepared process: the counts and the
// ports of the SMIs come back through a pipe.
bool CountSteps(const SweepOperation &operation, StepCounts &counts, std::vector<std::uint64_t> &smiPorts)
{
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    InFreshProcess([&] {
        close(channel[0]);
        sim::Board &board = sim::Board::Instance();
        // A prelude for every run belongs in the child, so that its effects end with this run and
        // the next one starts without them.
        if (operation.preludeRuns == SweepOperation::Prelude::kEveryRun)
            operation.prelude(board);
        Forget(board);
        // No fault is passed, which tells the operation that it should go through undisturbed.
        operation.run(board, std::nullopt);
        const StepCounts found = Count(board);
        std::vector<std::uint64_t> ports;
        const std::uint64_t fadtPort = FadtSmiPort(board);
        for (const sim::AccessRecord &r : board.Log().Records()) {
            if (IsSmi(r, fadtPort))
                ports.push_back(r.address);
        }
        const auto portCount = static_cast<std::uint32_t>(ports.size());
        // The message is the counts, the number of ports, then each port as 64 bits. Raw bytes
        // will do, as both ends run the same program; the reader below must keep to this order and
        // these sizes.
        bool written =
            write(channel[1], &found, sizeof found) == static_cast<ssize_t>(sizeof found) &&
            write(channel[1], &portCount, sizeof portCount) == static_cast<ssize_t>(sizeof portCount);
        for (std::uint64_t port : ports)
            written = written && write(channel[1], &port, sizeof port) == static_cast<ssize_t>(sizeof port);
        EXPECT_TRUE(written);
        close(channel[1]);
    });
    // The parent's copy of the write end has to be closed before reading. While it is open, a
    // child that reported too little would leave the read waiting forever instead of ending it.
    close(channel[1]);
    std::uint32_t portCount = 0;
    bool readOk = read(channel[0], &counts, sizeof counts) == static_cast<ssize_t>(sizeof counts) &&
                  read(channel[0], &portCount, sizeof portCount) == static_cast<ssize_t>(sizeof portCount);
    // Stops at the first short read. The false result then makes the sweep give up, so an
    // incomplete list of ports is not used.
    for (std::uint32_t i = 0; readOk && i < portCount; ++i) {
        std::uint64_t port = 0;
        readOk = read(channel[0], &port, sizeof port) == static_cast<ssize_t>(sizeof port);
        smiPorts.push_back(port);
    }
    close(channel[0]);
    return readOk;
}

} // namespace

void SweepFaults(const SweepOperation &operation)
{
    // Every run is forked from a process of the sweep's own (which runs the
    // prelude when it runs once).
    InFreshProcess([&] {
        sim::Board &board = sim::Board::Instance();
        const bool everyRun = operation.preludeRuns == SweepOperation::Prelude::kEveryRun;
        // Run once, the prelude works in the sweep's own process, and every later child inherits
        // its result through the fork.
        if (!everyRun)
            operation.prelude(board);
        // An ASSERT inside the prelude leaves only the prelude, so its failure has to be looked
        // for here before anything is built on it.
        if (::testing::Test::HasFatalFailure())
            return;
        StepCounts counts;
        std::vector<std::uint64_t> smiPorts;
        ASSERT_TRUE(CountSteps(operation, counts, smiPorts))
            << operation.name << ": the counting run reported nothing";
        if (counts.mappings + counts.allocations + counts.smis > 0)
            std::printf("%s: %u mappings, %u allocations, %u SMIs\n", operation.name.c_str(), counts.mappings,
                        counts.allocations, counts.smis);
        const std::uint32_t steps = counts.mappings + counts.allocations + counts.smis;
        // Guards against a sweep that passes because it had nothing to do. An expectation other
        // than these two accepts any number of steps.
        if (operation.expect == SweepOperation::Expect::kSomeSteps) {
            EXPECT_GT(steps, 0u) << operation.name << ": nothing to sweep";
        } else if (operation.expect == SweepOperation::Expect::kNoStep) {
            EXPECT_EQ(steps, 0u) << operation.name << ": fallible steps where none were expected";
        }
        for (StepKind kind : {StepKind::kMapping, StepKind::kAllocation, StepKind::kSmi}) {
            // Runs from 1 up to and including the count, so a kind that did not occur is skipped.
            for (std::uint32_t step = 1; step <= counts.Of(kind); ++step) {
                const Fault fault{kind, step};
                SCOPED_TRACE(operation.name + ": " + Describe(fault));
                InFreshProcess([&] {
                    if (everyRun)
                        operation.prelude(board);
                    // Between prelude and fault, so that step numbers start from the operation's
                    // first call, as they did in the counting run.
                    Forget(board);
                    Arm(board, fault, smiPorts);
                    operation.run(board, fault);
                    // If the run took another path and never came to the step, its other checks
                    // would pass without a fault having happened.
                    EXPECT_TRUE(Fired(board, fault))
                        << "the step to fail was not reached (" << Count(board).smis << " SMIs, "
                        << board.Log().Records().size() << " records)";
                });
            }
        }
    });
}

// The list of kept lengths names what may stay open. Each entry excuses one mapping or allocation
// of exactly that length, and an entry that matches nothing is not reported.
void ExpectNothingLeftHeld(sim::Board &board, const std::vector<std::uint32_t> &kept)
{
    const sim::AccountingReport report = board.Accounting();
    EXPECT_EQ(report.badUnmaps, 0u) << "an unmap matched no mapping";
    EXPECT_EQ(report.badFrees, 0u) << "a free matched no allocation";
    std::vector<std::uint32_t> allowed = kept;
    // Uses up an entry when it matches. With 4096 listed once and two open mappings of that
    // length, the first is excused and the second reported. Mappings and allocations draw on the
    // same list, mappings first.
    const auto take = [&](std::uint32_t length) {
        const auto it = std::find(allowed.begin(), allowed.end(), length);
        if (it == allowed.end())
            return false;
        allowed.erase(it);
        return true;
    };
    for (const sim::Mapping &m : report.openMappings)
        EXPECT_TRUE(take(m.length)) << "mapping of 0x" << std::hex << m.physical << " (" << std::dec
                                    << m.length << " bytes) left open";
    for (const sim::Allocation &a : report.openAllocations)
        EXPECT_TRUE(take(a.size)) << "allocation at 0x" << std::hex << a.physical << " (" << std::dec
                                  << a.size << " bytes) left open";

    // The ACPI global lock: not owned when the operation is over.
    if (const auto *tables = board.Find<sim::AcpiTables>()) {
        if (const auto lock = tables->GlobalLockAddress()) {
            // Only the owned bit is tested, so a pending bit left in the lock does not fail the
            // check.
            EXPECT_EQ(board.Memory().ReadValue(*lock, 4) & kLockOwned, 0u) << "the global lock is left owned";
        }
    }
}
