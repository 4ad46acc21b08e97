// One operation run again and again with one of its fallible steps failed:
// every mapping, every allocation and every SMI it raises, in turn. A first
// run without faults counts the steps; each later run fails step k (the
// simulated board's fault injection) and hands the operation the fault, so
// that it can check that it ended as documented. Every run is a process of
// its own, so each starts from the same state.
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
};

std::string Describe(const Fault &fault);

struct SweepOperation {
    std::string name;
    // Runs unfaulted and not counted before the operation: in every run's
    // own process (the board's physical memory is shared with the process
    // it was forked from, so only a board made in the run is the run's
    // own), or once, with every run forked from what it left.
    std::function<void(sim::Board &)> prelude;
    // The operation and its own checks; no fault in the counting run.
    std::function<void(sim::Board &, const std::optional<Fault> &)> run;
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

// What every operation must leave: no lock held, no release that matched
// nothing, and no mapping or allocation open beyond what kept (lengths of
// what the operation keeps for the life of the process) allows.
void ExpectNothingLeftHeld(sim::Board &board, const std::vector<std::uint32_t> &kept = {});

#endif
