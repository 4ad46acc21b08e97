// The ACPI global lock against the simulated FACS, PM1 block and another
// party on the lock (the OS's ACPI driver or firmware).
#include "platform/global_lock.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/devices/global_lock/global_lock_party.h"
#include "sim/devices/pm1/pm1_event_block.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

// The board's default PM1 base; the release test derives its expected ports from it, the enable
// byte at +2 and the SMI enable byte at +0x30.
constexpr uint32_t kPm1 = 0x1800;

// Looks up the board's other contender for the lock. Its Word() shows the lock as bits: 1 is
// pending and 2 is owned, so 0 means free, 2 owned, and 3 owned with somebody waiting.
sim::GlobalLockParty &Party(sim::Board &board)
{
    return board.Get<sim::GlobalLockParty>();
}

// Keeps only the writes, so a test can demand that nobody was signalled while port reads, such as
// looking at the enable bit, stay allowed.
std::vector<sim::AccessRecord> PortWrites(sim::Board &board)
{
    std::vector<sim::AccessRecord> writes;
    for (const sim::AccessRecord &r : board.Log().Records()) {
        if (r.kind == sim::AccessKind::kPortWrite)
            writes.push_back(r);
    }
    return writes;
}

TEST(GlobalLock, FreeLockIsTakenAtOnceAndReleasedWithoutSignal)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        EXPECT_EQ(AcquireGlobalLock(3000), 1u);
        EXPECT_EQ(Party(board).Word(), 2u);
        ReleaseGlobalLock();
        EXPECT_EQ(Party(board).Word(), 0u);
        // Nobody had set pending, so the release has no waiter to signal and must leave the ports
        // alone.
        EXPECT_TRUE(PortWrites(board).empty());
        EXPECT_EQ(board.Clock().Now(), 0u) << "no wait";
        ExpectBoardClean(board);
    });
}

TEST(GlobalLock, ReleaseWhoseMappingFailsOnceStillFreesTheLock)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        EXPECT_EQ(AcquireGlobalLock(3000), 1u);
        board.Faults().FailMapping(sim::CallWindow::At(1));
        ReleaseGlobalLock();
        EXPECT_EQ(Party(board).Word(), 0u) << "the lock is left owned";
        const auto maps = board.Log().Select({sim::AccessKind::kMap});
        ASSERT_GE(maps.size(), 2u);
        EXPECT_TRUE(maps[maps.size() - 2].failed);
        EXPECT_FALSE(maps.back().failed);
        ExpectBoardClean(board);
    });
}

TEST(GlobalLock, AcquisitionWhoseMappingFailsIsNotHeld)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        // A first acquisition finds the FACS; the next maps only its word.
        ASSERT_EQ(AcquireGlobalLock(3000), 1u);
        ReleaseGlobalLock();
        board.Log().Clear();
        board.Faults().FailMapping(sim::CallWindow::At(1));
        EXPECT_EQ(AcquireGlobalLock(3000), 0u) << "a lock whose word could not be mapped is answered as taken";
        EXPECT_EQ(Party(board).Word(), 0u);
        const auto maps = board.Log().Select({sim::AccessKind::kMap});
        ASSERT_EQ(maps.size(), 1u);
        EXPECT_TRUE(maps[0].failed);
        ExpectBoardClean(board);
    });
}

TEST(GlobalLock, OwnedElsewhereSetsPendingPollsAndTakesItOnceFreed)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        ASSERT_TRUE(Party(board).HoldFor(5));
        const uint64_t start = board.Clock().Now();
        EXPECT_EQ(AcquireGlobalLock(3000), 1u);
        EXPECT_EQ(Party(board).Word(), 2u) << "owned by us, pending cleared by the exchange";
        // The party let go after 5 ms; polling every 1 ms takes it within
        // two attempts of that.
        EXPECT_GE(board.Clock().Now() - start, 5u);
        EXPECT_LE(board.Clock().Now() - start, 7u);
        // The final word 2 cannot show that pending was ever set, since taking the lock clears it.
        // The party's log keeps the word as it stood just before its release: 2 for its ownership
        // plus 1 for our request.
        const auto released = Party(board).Log().Select(
            [](const sim::LockTransaction &t) { return t.event == sim::LockEvent::kReleased; });
        ASSERT_EQ(released.size(), 1u);
        EXPECT_EQ(released[0].wordBefore, 3u) << "we had set pending while it owned the lock";
        ReleaseGlobalLock();
        ExpectBoardClean(board);
    });
}

TEST(GlobalLock, PendingAtReleaseSignalsTheWaiterInOrder)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        ASSERT_EQ(AcquireGlobalLock(3000), 1u);
        EXPECT_FALSE(Party(board).Request()) << "it has to wait";
        EXPECT_EQ(Party(board).Word(), 3u);
        board.Log().Clear();
        ReleaseGlobalLock();
        // Three byte read-modify-writes: PM1 enable, PM1 status, SMI enable.
        const std::vector<sim::AccessRecord> expected = {
            sim::PortRead(kPm1 + 2, 1, 0x20),   sim::PortWrite(kPm1 + 2, 1, 0x20),
            sim::PortRead(kPm1 + 0, 1, 0x00),   sim::PortWrite(kPm1 + 0, 1, 0x20),
            sim::PortRead(kPm1 + 0x30, 1, 0x23), sim::PortWrite(kPm1 + 0x30, 1, 0xA3),
        };
        std::vector<sim::AccessRecord> ports;
        for (const sim::AccessRecord &r : board.Log().Records()) {
            if (r.kind == sim::AccessKind::kPortRead || r.kind == sim::AccessKind::kPortWrite)
                ports.push_back(r);
        }
        EXPECT_EQ(ports, expected);
        EXPECT_TRUE(Party(board).Owns()) << "the waiter took the lock after the signal";
        std::vector<sim::LockEvent> signals;
        for (const sim::LockTransaction &t : Party(board).Log().Records())
            signals.push_back(t.event);
        EXPECT_EQ(signals, (std::vector<sim::LockEvent>{sim::LockEvent::kPendingSet, sim::LockEvent::kEnableSignal,
                                                         sim::LockEvent::kStatusSignal, sim::LockEvent::kBiosRelease,
                                                         sim::LockEvent::kTakenAfterSignal}));
        ExpectBoardClean(board);
    });
}

TEST(GlobalLock, AttemptsRunOutLeavingOnlyThePendingBit)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        // Far longer than the 3000 ms of attempts below, so the lock cannot come free while the
        // test runs.
        ASSERT_TRUE(Party(board).HoldFor(100000));
        // A single attempt is enough to turn 2 into 3. Giving up does not take the pending bit
        // back, so the second call starts from 3 and must leave 3.
        EXPECT_EQ(AcquireGlobalLock(1), 0u);
        EXPECT_EQ(Party(board).Word(), 3u);
        const uint64_t start = board.Clock().Now();
        EXPECT_EQ(AcquireGlobalLock(3000), 0u);
        EXPECT_GE(board.Clock().Now() - start, 3000u) << "3000 attempts, 1 ms apart";
        EXPECT_LT(board.Clock().Now() - start, 3100u);
        EXPECT_EQ(Party(board).Word(), 3u);
        // A caller that never owned the lock has nothing to release, so it must not signal either.
        EXPECT_TRUE(PortWrites(board).empty());
        ExpectBoardClean(board);
    });
}

TEST(GlobalLock, EnableBitNeverSetGivesUpAfterAboutTenSecondsWithoutTouchingTheWord)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard(R"("pm1": {"port": "0x1800", "globalLockEnable": false})");
        EXPECT_EQ(AcquireGlobalLock(3000), 0u);
        // This wait has a limit of its own: about 10000 ms pass although the caller asked for 3000
        // attempts, which apply only once the enable bit is set.
        EXPECT_GE(board.Clock().Now(), 10000u);
        EXPECT_LE(board.Clock().Now(), 10002u);
        EXPECT_EQ(Party(board).Word(), 0u);
        // Stronger than the word being 0, which would also hold if it had been changed and put
        // back.
        EXPECT_TRUE(Party(board).Log().Records().empty());
        ExpectBoardClean(board);
    });
}

TEST(GlobalLock, EnableBitSetLateIsWaitedFor)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard(R"("pm1": {"port": "0x1800", "globalLockEnable": false, "globalLockEnableAfterMs": 40})");
        EXPECT_EQ(AcquireGlobalLock(3000), 1u);
        EXPECT_GE(board.Clock().Now(), 40u);
        EXPECT_LE(board.Clock().Now(), 42u);
        ReleaseGlobalLock();
        ExpectBoardClean(board);
    });
}

TEST(GlobalLock, NoPm1PortOrNoFacsFailsWithoutTouchingAPort)
{
    // Each pass zeroes one FADT field, leaving the code either without a PM1 port or without a
    // lock word.
    for (const char *fadt : {R"("pm1aEventBlock": 0)", R"("facs": 0)"}) {
        InFreshProcess([fadt] {
            sim::Board &board = StartBoard(std::string(R"("acpi": {"fadt": {)") + fadt + "}}");
            EXPECT_EQ(AcquireGlobalLock(3000), 0u) << fadt;
            for (const sim::AccessRecord &r : board.Log().Records()) {
                // Without a PM1 address there is no port to look at, so even a read would be
                // wrong. With only the FACS absent reads are tolerated, but a write is refused in
                // both passes.
                if (std::string(fadt).find("pm1") != std::string::npos) {
                    EXPECT_NE(r.kind, sim::AccessKind::kPortRead) << fadt;
                }
                EXPECT_NE(r.kind, sim::AccessKind::kPortWrite) << fadt;
            }
            ExpectBoardClean(board);
        });
    }
}

TEST(GlobalLockHolder, ReleasesOnEveryPathOutOfItsScope)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        {
            // The constructor acquires and the destructor releases, so the inner braces decide
            // when the word goes back to 0.
            GlobalLockHolder holder;
            EXPECT_TRUE(holder.Owned());
            EXPECT_EQ(Party(board).Word(), 2u);
        }
        EXPECT_EQ(Party(board).Word(), 0u);
        ASSERT_TRUE(Party(board).HoldFor(100000));
        {
            // One attempt against a party that keeps the lock. The failed holder leaves its
            // pending bit behind, and the 2 in the final 3 belongs to the party, so the destructor
            // must not clear it.
            GlobalLockHolder holder(1);
            EXPECT_FALSE(holder.Owned());
        }
        EXPECT_EQ(Party(board).Word(), 3u) << "a holder that got nothing releases nothing";
        ExpectBoardClean(board);
    });
}

} // namespace
