// The other party on the ACPI global lock against a caller that takes and
// gives back the lock the way a firmware-side party does: compare-and-
// exchange through its own mapping of the FACS, and the release signal on
// the PM1 ports when a waiter left the pending bit.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"
#include "include/kernel32.h"
#include "sim/devices/global_lock/global_lock_party.h"

namespace {

using sim::LockEvent;
using ::testing::ElementsAre;

// The global lock is the dword at offset 16 of the FACS. Bit 0 is pending and bit 1 is owned, so 0
// is free, 2 is held and 3 is held with a waiter.
constexpr std::uint32_t kLockWord = 0x7FF02000 + 16;
constexpr std::uint32_t kPm1 = 0x1800;

std::uint8_t InByte(std::uint32_t port)
{
    std::uint32_t value = 0;
    GetPortVal(port, &value, 1);
    return static_cast<std::uint8_t>(value);
}

// Reads first and writes the byte back with the bits added, so that the others stay. With 0x23 in
// the register and 0x80 to set, 0xA3 is written.
void OrByte(std::uint32_t port, std::uint8_t bits)
{
    SetPortVal(port, InByte(port) | bits, 1);
}

// Plays the firmware side. It changes the lock word through its own mapping, which it holds from
// construction to destruction, so a Caller must not be used once that mapping is gone.
class Caller {
public:
    Caller()
    {
        // Maps from the start of the FACS. The 24 bytes reach past the lock word, which takes up
        // bytes 16 to 19.
        mapping_ = static_cast<std::uint8_t *>(MapPhysToLin(kLockWord - 16, 24, &handle_));
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_NE(mapping_, nullptr);
    }
    ~Caller() { UnmapPhysicalMemory(handle_, mapping_); }

    std::atomic_ref<std::uint32_t> Word()
    {
        return std::atomic_ref(*reinterpret_cast<std::uint32_t *>(mapping_ + 16));
    }

    // One attempt: true when the lock is the caller's.
    bool TryAcquire()
    {
        std::uint32_t old = Word().load();
        // A free lock goes from 0 to 2, a held one from 2 to 3, which leaves the pending bit for
        // the owner to find. A pending bit without an owner is dropped on taking: 1 becomes 2.
        const std::uint32_t next = (old & 2) ? 3 : 2;
        // The exchange also succeeds when it merely sets the pending bit, so the old owned bit
        // decides the result. If the word changed since the load, the attempt fails and is not
        // repeated.
        return Word().compare_exchange_strong(old, next) && !(old & 2);
    }

    // Gives the lock back; with signal, a pending waiter is told in the
    // given order of the three port writes.
    void Release(const std::vector<int> &order = {0, 1, 2})
    {
        std::uint32_t old = Word().load();
        // A failed exchange puts the current word into old, so the loop tries again with fresh
        // bits. Afterwards old is the word just replaced, and its bit 0 tells whether someone was
        // waiting.
        while (!Word().compare_exchange_strong(old, old & ~3u)) {
        }
        if (old & 1) {
            // The signal comes after the word is free. A waiter signalled earlier would find the
            // lock still owned and go on waiting.
            Signal(order);
        }
    }

    // Step 0 sets the enable bit, step 1 the status bit and step 2 the BIOS release bit. It is
    // static so that a test can send the signal without giving up a lock.
    static void Signal(const std::vector<int> &order)
    {
        for (int step : order) {
            switch (step) {
            case 0:
                OrByte(kPm1 + 2, 0x20);
                break;
            case 1:
                OrByte(kPm1, 0x20);
                break;
            case 2:
                OrByte(kPm1 + 0x30, 0x80);
                break;
            }
        }
    }

private:
    std::uint8_t *mapping_ = nullptr;
    uintptr_t handle_ = 0;
};

std::vector<LockEvent> Events(sim::GlobalLockParty &party)
{
    std::vector<LockEvent> events;
    for (const auto &transaction : party.Log().Records()) {
        events.push_back(transaction.event);
    }
    return events;
}

class GlobalLockPartyTest : public BoardTest {
protected:
    sim::GlobalLockParty &Party() { return TheBoard().Get<sim::GlobalLockParty>(); }
};

TEST_F(GlobalLockPartyTest, HeldLockKeepsTheCallerWaitingUntilTheHoldEnds)
{
    ASSERT_TRUE(Party().HoldFor(50));
    EXPECT_EQ(Party().Address(), kLockWord);
    Caller caller;
    EXPECT_EQ(caller.Word().load(), 2u);
    EXPECT_FALSE(caller.TryAcquire());
    EXPECT_EQ(caller.Word().load(), 3u) << "the caller left the pending bit";
    // Stops one millisecond short of the 50, so the next attempt still finds the lock held and the
    // one after the last millisecond finds it free.
    Sleep(49);
    EXPECT_FALSE(caller.TryAcquire());
    Sleep(1);
    EXPECT_EQ(caller.Word().load(), 0u) << "released at 50 ms, pending cleared";
    EXPECT_TRUE(caller.TryAcquire());
    EXPECT_EQ(caller.Word().load(), 2u);
    caller.Release();

    const auto &log = Party().Log().Records();
    // The log holds the party's own steps. The caller's take and release leave no entry.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].event, LockEvent::kTaken);
    EXPECT_EQ(log[1].event, LockEvent::kReleased);
    EXPECT_EQ(log[1].timeMs, 50u);
    EXPECT_EQ(log[1].wordBefore, 3u) << "a waiter was pending at the release";
}

TEST_F(GlobalLockPartyTest, WaiterSetsPendingAndTakesTheLockOnTheReleaseSignal)
{
    Caller caller;
    ASSERT_TRUE(caller.TryAcquire());
    // Unlike HoldFor, a request on an owned lock queues: it returns false but sets the pending
    // bit, and the 20 ms start when the lock is finally taken.
    EXPECT_FALSE(Party().Request(20));
    EXPECT_TRUE(Party().Waiting());
    EXPECT_EQ(caller.Word().load(), 3u);

    // The word goes from 3 to 0 and, because bit 0 was set, the three port writes follow. The
    // party takes the lock during the last of them, before Release returns.
    caller.Release();
    EXPECT_TRUE(Party().Owns());
    EXPECT_EQ(caller.Word().load(), 2u);
    EXPECT_THAT(Events(Party()),
                ElementsAre(LockEvent::kPendingSet, LockEvent::kEnableSignal, LockEvent::kStatusSignal,
                            LockEvent::kBiosRelease, LockEvent::kTakenAfterSignal));
    const auto &log = Party().Log().Records();
    EXPECT_EQ(log[1].port, kPm1 + 2);
    EXPECT_EQ(log[1].value, 0x20u) << "enable byte: read 0x20, written back with bit 5";
    EXPECT_EQ(log[3].port, kPm1 + 0x30);
    EXPECT_EQ(log[3].registerBefore, 0x23u);

    Sleep(20);
    EXPECT_FALSE(Party().Owns());
    EXPECT_EQ(caller.Word().load(), 0u);
}

TEST_F(GlobalLockPartyTest, LogShowsTheOrderTheSignalCameIn)
{
    Caller caller;
    ASSERT_TRUE(caller.TryAcquire());
    Party().Request();
    // The BIOS release bit makes the party try for the lock. Sent first, it has the lock taken at
    // once, and the status and enable writes that follow are just logged.
    caller.Release({2, 1, 0});
    EXPECT_THAT(Events(Party()),
                ElementsAre(LockEvent::kPendingSet, LockEvent::kBiosRelease, LockEvent::kTakenAfterSignal,
                            LockEvent::kStatusSignal, LockEvent::kEnableSignal));
}

TEST_F(GlobalLockPartyTest, SignalWhileTheLockIsStillOwnedLeavesTheWaiterWaiting)
{
    Caller caller;
    ASSERT_TRUE(caller.TryAcquire());
    Party().Request();
    Caller::Signal({0, 1, 2}); // without giving the lock up
    EXPECT_TRUE(Party().Waiting());
    EXPECT_FALSE(Party().Owns());
    EXPECT_EQ(Events(Party()).back(), LockEvent::kStillOwned);
    // The pending bit survives the useless signal. Without it the release below would send no
    // signal and the party would never get the lock.
    EXPECT_EQ(caller.Word().load(), 3u);
    caller.Release();
    EXPECT_TRUE(Party().Owns());
}

TEST_F(GlobalLockPartyTest, NoWaiterNoSignalAndAHoldOfAnOwnedLockIsRefused)
{
    Caller caller;
    ASSERT_TRUE(caller.TryAcquire());
    EXPECT_FALSE(Party().HoldFor(10));
    EXPECT_EQ(caller.Word().load(), 2u) << "holding does not queue";
    caller.Release();
    EXPECT_EQ(caller.Word().load(), 0u);
    EXPECT_THAT(Events(Party()), ElementsAre(LockEvent::kBusy));
    // With the pending bit clear, Release skips the signal, so the whole exchange stays in memory.
    EXPECT_TRUE(TheBoard().Log().Select({sim::AccessKind::kPortWrite}).empty()) << "no port written";
}

TEST_F(GlobalLockPartyTest, ProfileAndHookHoldTheLockForAWhile)
{
    // The hold given in the profile starts with the board, so the word is already 2 at the
    // caller's first look.
    TheBoard().Configure(
        sim::ParseProfile(R"({ "extends": "default", "globalLockParty": { "holdFromStartMs": 100 } })"));
    Caller caller;
    EXPECT_EQ(caller.Word().load(), 2u);
    Sleep(100);
    EXPECT_EQ(caller.Word().load(), 0u);

    // Takes the lock 10 ms from now and holds it for 5 ms.
    Party().HoldAfter(10, 5);
    Sleep(10);
    EXPECT_EQ(caller.Word().load(), 2u);
    Sleep(5);
    EXPECT_EQ(caller.Word().load(), 0u);
}

} // namespace
