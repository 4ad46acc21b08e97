// Caller kinds from UPDX_caller_id, which of them a check takes, and what
// each kind's runs send to the verification.
#include "romwriter/caller_kind.h"

#include <gtest/gtest.h>

#include "include/romwriter.h"

namespace {

struct CallerCase {
    uint32_t callerId;
    CallerKind kind;
    bool checkAccepts;
};

constexpr CallerCase kCallerCases[] = {
    {0x0101, CallerKind::kA, true},
    {0xABCD0101, CallerKind::kA, true}, // only the low half counts
    {0x0200, CallerKind::kB, true},
    {0x0300, CallerKind::kC, true},
    {0x0100, CallerKind::kD, true},
    {0x0102, CallerKind::kD, true},
    {0x01FF, CallerKind::kD, true},
    {0x0202, CallerKind::kE, true},
    {0x2101, CallerKind::kE, true},
    {0x0201, CallerKind::kE, false},
    {0x0301, CallerKind::kE, false},
    {0x0000, CallerKind::kE, false},
    {0xFFFFFFFF, CallerKind::kE, false}, // the initial value
    {0x00010202, CallerKind::kE, true},
};

TEST(CallerKind, ClassifiesAndAcceptsByTheLowHalf)
{
    for (const CallerCase &c : kCallerCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "caller id 0x" << c.callerId);
        EXPECT_EQ(ClassifyCaller(c.callerId), c.kind);
        EXPECT_EQ(CheckAcceptsCaller(c.callerId), c.checkAccepts);
    }
}

struct RuleCase {
    uint32_t flags;
    CallerKind kind;
    bool validationRun;
    Verification verification;
    bool updateFlashes;
};

constexpr RuleCase kRuleCases[] = {
    // Without FLAG_LIBRARY_FLASH: only kind D verifies in a validation run;
    // every kind verifies in an update run, kind C with the library flash
    // added; only kind D goes on to flash.
    {0, CallerKind::kA, true, Verification::kNone, false},
    {0, CallerKind::kA, false, Verification::kWithFlags, false},
    {0, CallerKind::kB, true, Verification::kNone, false},
    {0, CallerKind::kB, false, Verification::kWithFlags, false},
    {0, CallerKind::kC, true, Verification::kNone, false},
    {0, CallerKind::kC, false, Verification::kWithLibraryFlash, false},
    {0, CallerKind::kD, true, Verification::kWithFlags, true},
    {0, CallerKind::kD, false, Verification::kWithFlags, true},
    {0, CallerKind::kE, true, Verification::kNone, false},
    {0, CallerKind::kE, false, Verification::kWithFlags, false},
    // With it every kind verifies with the flags and flashes.
    {FLAG_LIBRARY_FLASH, CallerKind::kA, true, Verification::kWithFlags, true},
    {FLAG_LIBRARY_FLASH, CallerKind::kA, false, Verification::kWithFlags, true},
    {FLAG_LIBRARY_FLASH, CallerKind::kC, false, Verification::kWithFlags, true},
    {FLAG_LIBRARY_FLASH | FLAG_CLEAR_NVRAM, CallerKind::kE, false, Verification::kWithFlags, true},
    {FLAG_LIBRARY_FLASH, CallerKind::kD, true, Verification::kWithFlags, true},
    // Other bits change nothing.
    {FLAG_CLEAR_NVRAM | FLAG_SKIP_MAIN_REGIONS, CallerKind::kB, false, Verification::kWithFlags, false},
};

TEST(CallerKind, RunRuleFollowsTheVerificationTable)
{
    for (const RuleCase &c : kRuleCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << c.flags << " kind "
                                        << int(c.kind) << (c.validationRun ? " validation" : " update"));
        const RunRule rule = RunRuleOf(c.flags, c.kind, c.validationRun);
        EXPECT_EQ(rule.verification, c.verification);
        EXPECT_EQ(rule.updateFlashes, c.updateFlashes);
    }
}

} // namespace
