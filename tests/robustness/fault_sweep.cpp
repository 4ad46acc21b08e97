/*
 * Runs an operation on the simulated board once to list the mappings, allocations and SMIs it
 * makes, then runs it again for each chosen step with just that step failing. SweepFaults drives
 * this: CountSteps collects the list from a forked child through a pipe, Faulted thins out long
 * series of flash requests, and each faulted run is a further child in which Forget, Arm, the
 * operation and Fired follow in that order. Forking gives each run the process state the prelude
 * left, but physical memory is shared, so the global lock word is put back between runs.
 * ExpectNothingLeftHeld is a separate check for mappings, allocations and locks still held.
 */
#include "tests/robustness/fault_sweep.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <span>

#include "sim/devices/acpi/acpi_tables.h"
#include "sim/devices/flash_service/flash_service.h"
#include "sim/devices/smbus/smbus_controller.h"
#include "tests/support/fresh_process.h"

namespace {

constexpr std::uint64_t kServicePort = 0xB2;
// The owned bit of the ACPI global lock word, which is bit 1; bit 0 is the pending bit.
constexpr std::uint32_t kLockOwned = 2;

// The FADT's SMI command port as the board's table holds it.
std::uint64_t FadtSmiPort(sim::Board &board)
{
    const auto *tables = board.Find<sim::AcpiTables>();
    const auto fadt = tables ? tables->Table("FACP") : std::nullopt;
    // Offset 48 of the FADT is its four-byte SMI_CMD field. Without the table the service port is
    // returned, and the two comparisons in IsSmi become the same one.
    return fadt ? board.Memory().ReadValue(fadt->address + 48, 4) : kServicePort;
}

// Plain port writes and writes that carry registers both count, on either port. Count and Steps
// share this test, so their SMI numbers agree.
bool IsSmi(const sim::AccessRecord &r, std::uint64_t fadtPort)
{
    return (r.kind == sim::AccessKind::kPortWrite || r.kind == sim::AccessKind::kPortWriteRegisters) &&
           (r.address == kServicePort || r.address == fadtPort);
}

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
void Arm(sim::Board &board, const Fault &fault, const std::vector<Fault> &steps)
{
    // The step number is 1-based and counts within its kind, so mapping and allocation faults can
    // use it directly as the call to fail.
    switch (fault.kind) {
    case StepKind::kMapping:
        board.Faults().FailMapping(sim::CallWindow::At(fault.step));
        break;
    case StepKind::kAllocation:
        board.Faults().FailAllocation(sim::CallWindow::At(fault.step));
        break;
    case StepKind::kSmi: {
        // Drops are counted per port, while step numbers run over both ports. If SMIs 1 and 3 go
        // to 0xB2 and SMI 2 to the FADT port, failing SMI 3 means dropping the second write to
        // 0xB2. The fault itself is among the steps, so the ordinal is at least 1.
        std::uint32_t ordinal = 0;
        for (const Fault &step : steps) {
            if (step.kind == StepKind::kSmi && step.address == fault.address && step.step <= fault.step)
                ++ordinal;
        }
        board.Faults().DropPortWrites(static_cast<std::uint32_t>(fault.address), sim::CallWindow::At(ordinal));
        break;
    }
    }
}

// Yields nothing when the board has no ACPI tables or they give no lock address; callers then skip
// their lock handling.
std::optional<std::uint64_t> LockWordAddress(sim::Board &board)
{
    const auto *tables = board.Find<sim::AcpiTables>();
    if (tables == nullptr)
        return std::nullopt;
    const auto lock = tables->GlobalLockAddress();
    return lock ? std::optional<std::uint64_t>(*lock) : std::nullopt;
}

// Whether the run reached the step that was to fail.
bool Fired(sim::Board &board, const Fault &fault)
{
    // Any failed record of the right kind counts, whatever its ordinal. That is enough because
    // Forget emptied the log after the prelude and a single fault was armed.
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
    // This has to run before Arm, since clearing the faults afterwards would remove the one just
    // armed.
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
    return 0;
}

bool IsSmiPort(std::uint64_t port)
{
    return port == kServicePort || port == FadtSmiPort(sim::Board::Instance());
}

std::string Describe(const Fault &fault)
{
    // Indexed by the numeric value of StepKind, so the names must keep the order of that
    // enumeration. Mapping 3 of 65536 bytes at 0xE0000 reads "mapping 3 (0xe0000, 65536 bytes)
    // fails".
    static constexpr const char *kNames[] = {"mapping", "allocation", "SMI"};
    char what[96] = "";
    switch (fault.kind) {
    case StepKind::kMapping:
        std::snprintf(what, sizeof what, " (0x%llx, %u bytes)", static_cast<unsigned long long>(fault.address),
                      fault.length);
        break;
    case StepKind::kAllocation:
        std::snprintf(what, sizeof what, " (%u bytes)", fault.length);
        break;
    case StepKind::kSmi:
        if (fault.flashOffset >= 0)
            std::snprintf(what, sizeof what, " (0x%02llx on port 0x%llx, flash block 0x%llx)",
                          static_cast<unsigned long long>(fault.value), static_cast<unsigned long long>(fault.address),
                          static_cast<unsigned long long>(fault.flashOffset));
        else
            std::snprintf(what, sizeof what, " (0x%02llx on port 0x%llx)", static_cast<unsigned long long>(fault.value),
                          static_cast<unsigned long long>(fault.address));
        break;
    }
    return std::string(kNames[static_cast<int>(fault.kind)]) + " " + std::to_string(fault.step) + what + " fails";
}

namespace {

// Every fallible step of the counting run, in order, with what it was.
std::vector<Fault> Steps(sim::Board &board)
{
    std::vector<Fault> steps;
    StepCounts counts;
    const std::uint64_t fadtPort = FadtSmiPort(board);
    // The flash service's requests of the run, in order: the n-th erase or
    // write SMI is its n-th erase or write request.
    std::vector<std::uint32_t> flashOffsets;
    // The access log shows the SMI but not the block it concerns, so the offsets are taken from
    // the service's own log and paired up by order. A board without the service leaves the list
    // empty.
    if (auto *service = board.Find<sim::FlashService>()) {
        for (const sim::FlashRequest &request : service->Log().Records()) {
            if (request.command == sim::FlashService::kEraseCommand ||
                request.command == sim::FlashService::kWriteCommand)
                flashOffsets.push_back(request.offset);
        }
    }
    std::size_t flashRequests = 0;
    // The command byte of the latest SMI before a step, or -1 when none came before it.
    std::int32_t previousSmi = -1;
    for (const sim::AccessRecord &r : board.Log().Records()) {
        Fault step{};
        if (r.kind == sim::AccessKind::kMap) {
            step = {StepKind::kMapping, ++counts.mappings, r.address, r.length, 0, -1, previousSmi};
        } else if (r.kind == sim::AccessKind::kAllocate) {
            step = {StepKind::kAllocation, ++counts.allocations, 0, r.length, 0, -1, previousSmi};
        } else if (IsSmi(r, fadtPort)) {
            // The command is the low byte of the written value. previousSmi is updated only after
            // the step is built, so an SMI step names the SMI before it and not itself.
            step = {StepKind::kSmi, ++counts.smis, r.address, 0, r.value & 0xFF, -1, previousSmi};
            previousSmi = static_cast<std::int32_t>(r.value & 0xFF);
            // Only a register-carrying write to the service port with an erase or write command
            // takes the next offset. Other SMIs, and requests beyond the end of the list, keep
            // flashOffset at -1.
            const bool flashRequest = r.address == kServicePort &&
                                      r.kind == sim::AccessKind::kPortWriteRegisters &&
                                      ((r.value & 0xFF) == sim::FlashService::kEraseCommand ||
                                       (r.value & 0xFF) == sim::FlashService::kWriteCommand);
            if (flashRequest && flashRequests < flashOffsets.size())
                step.flashOffset = flashOffsets[flashRequests++];
        } else {
            continue;
        }
        // How many earlier steps had the same kind and address: 0 for the first, 1 for the second.
        // Allocations are stored with address 0, so for them this counts all earlier allocations.
        step.repeat = static_cast<std::uint32_t>(std::count_if(steps.begin(), steps.end(), [&](const Fault &s) {
            return s.kind == step.kind && s.address == step.address;
        }));
        steps.push_back(step);
    }
    return steps;
}

// Sends the raw bytes of the object, which works between forks of one program. T must not own
// memory or hold anything that means something in one process only.
template <class T>
bool WriteValue(int fd, const T &value)
{
    return write(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}
template <class T>
bool ReadValue(int fd, T &value)
{
    // A short read counts as failure, so a channel closed early gives false and not a half-filled
    // value.
    return read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

// The counting run, in a child of the prepared process: its steps come
// back through a pipe.
bool CountSteps(const SweepOperation &operation, std::vector<Fault> &steps)
{
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    InFreshProcess([&] {
        close(channel[0]);
        sim::Board &board = sim::Board::Instance();
        // A prelude that runs once has already run in the parent, and this child inherits its
        // result.
        if (operation.preludeRuns == SweepOperation::Prelude::kEveryRun)
            operation.prelude(board);
        // Clears what the prelude logged, so that its mappings and SMIs are not listed as steps of
        // the operation.
        Forget(board);
        (void)operation.run(board, std::nullopt);
        const std::vector<Fault> found = Steps(board);
        // The count goes first, because the reader has no other way to know how many steps follow.
        const auto count = static_cast<std::uint32_t>(found.size());
        bool written = WriteValue(channel[1], count);
        for (const Fault &step : found)
            written = written && WriteValue(channel[1], step);
        EXPECT_TRUE(written);
        close(channel[1]);
    });
    // The parent must give up its own write end: if the child ended without writing, the read
    // below then sees end of file where it would otherwise wait forever.
    close(channel[1]);
    std::uint32_t count = 0;
    bool readOk = ReadValue(channel[0], count);
    for (std::uint32_t i = 0; readOk && i < count; ++i) {
        Fault step{};
        readOk = ReadValue(channel[0], step);
        steps.push_back(step);
    }
    close(channel[0]);
    return readOk;
}

// Which steps are faulted: every one, but of the erase and write requests
// of one flash region (a request per block, hundreds in an update that
// differs everywhere, all on one path) the first three, the last two and
// three spread between.
std::vector<bool> Faulted(const std::vector<Fault> &steps)
{
    constexpr std::size_t kRunKept = 8;
    std::map<std::uint64_t, std::vector<std::size_t>> blockRequests;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Fault &s = steps[i];
        // Groups requests by port and command byte, so erases and writes are thinned separately.
        // The byte is at most 0xFF and cannot run into the shifted port.
        if (s.kind == StepKind::kSmi && s.flashOffset >= 0)
            blockRequests[s.address << 8 | s.value].push_back(i);
    }
    std::vector<bool> faulted(steps.size(), true);
    for (const auto &[request, indices] : blockRequests) {
        const std::size_t n = indices.size();
        // Groups of up to eight are kept whole. With n = 100 the indices 0, 1, 2, 25, 50, 75, 98
        // and 99 remain; with n = 9 some choices coincide and seven remain: 0, 1, 2, 4, 6, 7 and
        // 8.
        for (std::size_t j = 0; j < n; ++j)
            faulted[indices[j]] = n <= kRunKept || j < 3 || j + 2 >= n || j == n / 4 || j == n / 2 || j == 3 * n / 4;
    }
    return faulted;
}

// A faulted run's outcome, from its child: the text the operation named.
std::string ReadOutcome(int fd)
{
    std::string text;
    char c = 0;
    // Reads to end of file, which comes only once no process holds the write end any more; the
    // caller therefore closes its copy first.
    while (read(fd, &c, 1) == 1)
        text += c;
    return text;
}

} // namespace

void SweepFaults(const SweepOperation &operation)
{
    // Every run is forked from a process of the sweep's own (which runs the
    // prelude when it runs once).
    InFreshProcess([&] {
        sim::Board &board = sim::Board::Instance();
        const bool everyRun = operation.preludeRuns == SweepOperation::Prelude::kEveryRun;
        if (!everyRun)
            operation.prelude(board);
        // A fatal assertion inside the prelude only returns from the prelude, so it has to be
        // asked for here before the sweep goes on from a half-prepared board.
        if (::testing::Test::HasFatalFailure())
            return;
        std::vector<Fault> steps;
        ASSERT_TRUE(CountSteps(operation, steps)) << operation.name << ": the counting run reported nothing";
        StepCounts counts;
        for (const Fault &step : steps)
            (step.kind == StepKind::kMapping      ? counts.mappings
             : step.kind == StepKind::kAllocation ? counts.allocations
                                                  : counts.smis) += 1;
        if (!steps.empty())
            std::printf("%s: %u mappings, %u allocations, %u SMIs\n", operation.name.c_str(), counts.mappings,
                        counts.allocations, counts.smis);
        if (operation.expect == SweepOperation::Expect::kSomeSteps) {
            EXPECT_FALSE(steps.empty()) << operation.name << ": nothing to sweep";
        } else if (operation.expect == SweepOperation::Expect::kNoStep) {
            EXPECT_TRUE(steps.empty()) << operation.name << ": fallible steps where none were expected";
        }
        std::map<std::string, std::uint32_t> outcomes;
        const std::vector<bool> chosen = Faulted(steps);
        std::uint32_t faulted = 0;
        // Faults go by kind, mappings first, then allocations, then SMIs, and within a kind in the
        // order the counting run met them.
        for (StepKind kind : {StepKind::kMapping, StepKind::kAllocation, StepKind::kSmi}) {
            for (std::size_t index = 0; index < steps.size(); ++index) {
                const Fault &fault = steps[index];
                if (fault.kind != kind || !chosen[index])
                    continue;
                ++faulted;
                SCOPED_TRACE(operation.name + ": " + Describe(fault));
                // Physical memory is shared with the runs forked from here:
                // a lock word a run left owned is reported by that run and
                // then put back, so it does not steer the runs after it.
                const std::optional<std::uint64_t> lockWord = LockWordAddress(board);
                // Read before the fork, so that it is the value from before this run.
                const std::uint64_t lockBefore = lockWord ? board.Memory().ReadValue(*lockWord, 4) : 0;
                int channel[2];
                ASSERT_EQ(pipe(channel), 0);
                InFreshProcess([&] {
                    close(channel[0]);
                    if (everyRun)
                        operation.prelude(board);
                    Forget(board);
                    Arm(board, fault, steps);
                    // The operation is told which fault is armed, so it can judge its own result.
                    // The text it returns is tallied by the parent; an empty one is left out of
                    // the tally.
                    const std::string outcome = operation.run(board, fault);
                    // Without this check a run that took another path and never met the fault
                    // would pass while testing nothing.
                    EXPECT_TRUE(Fired(board, fault))
                        << "the step to fail was not reached (" << Count(board).smis << " SMIs, "
                        << board.Log().Records().size() << " records)";
                    EXPECT_EQ(write(channel[1], outcome.data(), outcome.size()),
                              static_cast<ssize_t>(outcome.size()));
                    close(channel[1]);
                });
                // Needed before ReadOutcome, which would otherwise wait on the parent's own open
                // write end.
                close(channel[1]);
                const std::string outcome = ReadOutcome(channel[0]);
                close(channel[0]);
                if (!outcome.empty())
                    ++outcomes[outcome];
                if (lockWord) {
                    const std::uint32_t value = static_cast<std::uint32_t>(lockBefore);
                    board.Memory().Write(*lockWord, std::span<const std::uint8_t>(
                                                        reinterpret_cast<const std::uint8_t *>(&value), 4));
                }
            }
        }
        // Printed only when Faulted left steps out, so a thinned sweep is not mistaken for a full
        // one.
        if (faulted < steps.size())
            std::printf("%s: %u of %zu steps faulted (runs of one request: the first, the last and a few between)\n",
                        operation.name.c_str(), faulted, steps.size());
        for (const auto &[outcome, count] : outcomes)
            std::printf("%s: %u faulted runs: %s\n", operation.name.c_str(), count, outcome.c_str());
    });
}

// kept lists the byte lengths that may stay open, one entry for each mapping or allocation. With
// {4096} a single open block of 4096 bytes passes and a second one fails.
void ExpectNothingLeftHeld(sim::Board &board, const std::vector<std::uint32_t> &kept)
{
    const sim::AccountingReport report = board.Accounting();
    EXPECT_EQ(report.badUnmaps, 0u) << "an unmap matched no mapping";
    EXPECT_EQ(report.badFrees, 0u) << "a free matched no allocation";
    std::vector<std::uint32_t> allowed = kept;
    // Uses up the matching entry, so an allowance covers one block only. Mappings and allocations
    // draw on the same list, mappings first.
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

    // The ACPI global lock and the SMBus controller's in-use claim: not
    // owned when the operation is over.
    if (const auto lock = LockWordAddress(board)) {
        // Only the owned bit is tested; a pending bit left in the word does not fail the check.
        EXPECT_EQ(board.Memory().ReadValue(*lock, 4) & kLockOwned, 0u) << "the global lock is left owned";
    }
    if (const auto *smbus = board.Find<sim::SmbusController>()) {
        EXPECT_FALSE(smbus->CallerOwnsInUse()) << "the SMBus in-use claim is left taken";
    }
}
