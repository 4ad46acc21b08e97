#include "romwriter/caller_kind.h"

#include "include/romwriter.h"

namespace {

struct CallerKindRow {
    uint32_t mask;
    uint32_t value;
    CallerKind kind;
};

// First match wins; the last row takes every other value.
constexpr CallerKindRow kCallerKinds[] = {
    {0xFFFF, 0x0101, CallerKind::kA},
    {0xFFFF, 0x0200, CallerKind::kB},
    {0xFFFF, 0x0300, CallerKind::kC},
    {0xFF00, 0x0100, CallerKind::kD},
    {0x0000, 0x0000, CallerKind::kE},
};

// Caller ids of kind E that a check still takes (low 16 bits).
constexpr uint32_t kAcceptedOtherCallers[] = {0x0202, 0x2101};

struct VerificationRow {
    CallerKind kind;
    Verification validationRun;
    Verification updateRun;
    bool updateFlashes;
};

// Rows for a flags word without FLAG_LIBRARY_FLASH; with it every kind
// verifies with the flags in both kinds of run and an update run flashes.
constexpr VerificationRow kVerifications[] = {
    {CallerKind::kA, Verification::kNone, Verification::kWithFlags, false},
    {CallerKind::kB, Verification::kNone, Verification::kWithFlags, false},
    {CallerKind::kC, Verification::kNone, Verification::kWithLibraryFlash, false},
    {CallerKind::kD, Verification::kWithFlags, Verification::kWithFlags, true},
    {CallerKind::kE, Verification::kNone, Verification::kWithFlags, false},
};

} // namespace

CallerKind ClassifyCaller(uint32_t callerId)
{
    for (const CallerKindRow &row : kCallerKinds) {
        if ((callerId & row.mask) == row.value)
            return row.kind;
    }
    return CallerKind::kE;
}

bool CheckAcceptsCaller(uint32_t callerId)
{
    if (ClassifyCaller(callerId) != CallerKind::kE)
        return true;
    for (uint32_t accepted : kAcceptedOtherCallers) {
        if ((callerId & 0xFFFF) == accepted)
            return true;
    }
    return false;
}

RunRule RunRuleOf(uint32_t flags, CallerKind kind, bool validationRun)
{
    if ((flags & FLAG_LIBRARY_FLASH) != 0)
        return {Verification::kWithFlags, true};
    for (const VerificationRow &row : kVerifications) {
        if (row.kind == kind)
            return {validationRun ? row.validationRun : row.updateRun, row.updateFlashes};
    }
    return {Verification::kNone, false};
}
