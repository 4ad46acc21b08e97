// One operation run again and again with one of its fallible steps failed:
// every mapping, every allocation and every SMI it raises, in turn. A first
// run without faults counts the steps and notes what each was (the address
// and length of a mapping, the size of an allocation, the value of an SMI
// and the flash block a flash request reached); each later run fails step k
// (the simulated board's fault injection) and hands the operation the
// fault with that note, so that it can judge the run by a table of steps.
// Every run is a process of its own, so each starts from the same state;
// each names its outcome, and the sweep prints how many runs had each.
#ifndef TESTS_ROBUSTNESS_FAULT_SWEEP_H
#define TESTS_ROBUSTNESS_FAULT_SWEEP_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/board.h"

enum class StepKind : std::uint8_t { kMapping, kAllocation, kSmi };

struct Fault {
    StepKind kind;
    std::uint32_t step; // 1-based, among the steps of its kind
    // What the step was in the counting run: a mapping's physical address
    // and length, an allocation's size, an SMI's port and value.
    std::uint64_t address = 0;
    std::uint32_t length = 0;
    std::uint64_t value = 0;
    // An erase or write request's flash offset (the flash chip's record of
    // it in the counting run), or -1.
    std::int64_t flashOffset = -1;
    // The value of the last SMI raised before the step, or -1: which
    // service's turn it came in.
    std::int32_t previousSmi = -1;
    // How many steps of the run before it were of its kind and address (a
    // lock's release maps what its acquisition mapped).
    std::uint32_t repeat = 0;
};

std::string Describe(const Fault &fault);

struct SweepOperation {
    std::string name;
    // Runs unfaulted and not counted before the operation: in every run's
    // own process (the board's physical memory is shared with the process
    // it was forked from, so only a board made in the run is the run's
    // own), or once, with every run forked from what it left.
    std::function<void(sim::Board &)> prelude;
    // The operation and its own checks; no fault in the counting run. It
    // names the outcome of a faulted run ("" for none), which the sweep counts.
    std::function<std::string(sim::Board &, const std::optional<Fault> &)> run;
    // What the counting run must find.
    enum class Expect : std::uint8_t { kSomeSteps, kNoStep, kAnything } expect = Expect::kSomeSteps;
    // Where the prelude runs (see above).
    enum class Prelude : std::uint8_t { kEveryRun, kOnce } preludeRuns = Prelude::kEveryRun;
};

struct StepCounts {
    std::uint32_t mappings = 0;
    std::uint32_t allocations = 0;
    std::uint32_t smis = 0;
    std::uint32_t Of(StepKind kind) const;
};

// The ports an SMI is raised on: the firmware services' 0xB2 and the FADT's
// SMI command port.
bool IsSmiPort(std::uint64_t port);

// Runs the prelude, counts the steps and then fails each in turn.
void SweepFaults(const SweepOperation &operation);

// What every operation must leave: no lock held (the ACPI global lock, the
// SMBus controller's in-use claim), no release that matched nothing, and no
// mapping or allocation open beyond what kept (lengths of what the
// operation keeps for the life of the process) allows.
void ExpectNothingLeftHeld(sim::Board &board, const std::vector<std::uint32_t> &kept = {});

#endif
