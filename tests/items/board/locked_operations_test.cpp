// Every locked operation of the board items, with the global lock held by
// the other party for good and with the lock-enable bit clear: it gives up
// after its budget of virtual time, answers ITEM_RESULT_NOT_HANDLED and
// touches neither the Super I/O chip nor the firmware's variables.
#include <gtest/gtest.h>

#include <vector>

#include "sim/devices/mailbox/variable_mailbox.h"
#include "sim/devices/pm1/pm1_event_block.h"
#include "sim/devices/super_io/super_io_chip.h"
#include "tests/items/board/board_items.h"

namespace {

constexpr uint32_t kEnd = 0xFFFFFFFF;

// The call is a plain function pointer, so the lambdas in the table cannot capture anything.
struct LockedCase {
    const char *what;
    ItemStatus (*call)();
    uint64_t attemptsMs; // the lock's budget: 1 ms per attempt
};

ItemStatus SetBlock(ItemId id, std::vector<uint32_t> words)
{
    // The record holds a bare pointer to these bytes, and the static vector keeps them alive after
    // the function returns. The next call overwrites them.
    static std::vector<uint8_t> block;
    block = WordBlock(words);
    return SetItemWith(id, BlockRecord(block.data(), uint32_t(block.size())));
}

// Each request goes through to the lock, so the lock is what stops it. The multi-source selection
// has a budget of 1000 attempts where the others have 3000.
const LockedCase kLockedCases[] = {
    {"temperature", [] { return GetItemOf(0x06030012); }, 3000},
    {"fan speed", [] { return GetItemOf(0x0604005E); }, 3000},
    {"voltage", [] { return GetItemOf(0x06020091); }, 3000},
    {"PWM/DC detection", [] { return GetItemOf(0x04070078); }, 3000},
    {"low-speed switch",
     [] {
         // Static for the same reason as the block in SetBlock: the record only points at the
         // bytes.
         static const uint8_t bytes[2] = {0, 1};
         return SetItemWith(0x040D001D, BlockRecord(bytes, 2));
     },
     3000},
    {"temperature feed",
     [] {
         return SetBlock(0x04060022, {1, 45, kEnd});
     },
     3000},
    {"multi-source selection",
     [] {
         return SetBlock(0x040D002B, {1, 0x06030012, 0x0406002C, kEnd});
     },
     1000},
    {"host temperature", [] { return SetItemOf(0x0406002C, 50, OPERATION_STORE | OPERATION_APPLY); }, 3000},
    {"watchdog", [] { return SetItemOf(0x11060007, 20, OPERATION_STORE | OPERATION_APPLY); }, 3000},
    {"LED switch", [] { return SetItemOf(0x13060040, 0, OPERATION_STORE | OPERATION_APPLY); }, 3000},
};

void ExpectNothingTouched(sim::Board &board, const LockedCase &c)
{
    EXPECT_TRUE(Chip(board).Log().Records().empty()) << c.what;
    // 0x2E and 0x2F are the index and data ports of the chip's configuration registers.
    EXPECT_TRUE(PortsTouched(board, 0x2E, 0x2F).empty()) << c.what;
    // One range that takes in both the monitor's ports from 0x295 and the sensor window at 0xA00.
    EXPECT_TRUE(PortsTouched(board, 0x295, 0xAFF).empty()) << c.what;
    // Variable reads are allowed, as loading the items makes use of variables; a write command is
    // what must not appear.
    for (const sim::MailboxTransaction &t : board.Get<sim::VariableMailbox>().Log().Records())
        EXPECT_NE(t.command, sim::VariableMailbox::kWriteCommand) << c.what << ": a variable was written";
}

TEST(LockedOperations, WithTheLockHeldElsewhereEachGivesUpAfterItsAttempts)
{
    for (const LockedCase &c : kLockedCases) {
        InFreshProcess([&c] {
            sim::Board &board = LoadBoardItems();
            // The lock is taken away only after loading, and the clock is read after that, so the
            // time measured is the operation's alone.
            HoldLockForever(board);
            const uint64_t start = board.Clock().Now();
            EXPECT_EQ(c.call().result, ITEM_RESULT_NOT_HANDLED) << c.what;
            const uint64_t spent = board.Clock().Now() - start;
            EXPECT_GE(spent, c.attemptsMs) << c.what;
            // At 1 ms per attempt a budget of 3000 must end between 3000 and 3099 ms, so an
            // operation that tried its whole budget twice would fail here.
            EXPECT_LT(spent, c.attemptsMs + 100) << c.what;
            ExpectNothingTouched(board, c);
        });
    }
}

TEST(LockedOperations, WithTheLockEnableBitClearEachGivesUpAfterAboutTenSeconds)
{
    for (const LockedCase &c : kLockedCases) {
        InFreshProcess([&c] {
            sim::Board &board = LoadBoardItems();
            // Cleared after the items have loaded, so loading still runs with the bit set.
            board.Get<sim::Pm1EventBlock>().SetGlobalLockEnable(false);
            const uint64_t start = board.Clock().Now();
            EXPECT_EQ(c.call().result, ITEM_RESULT_NOT_HANDLED) << c.what;
            const uint64_t spent = board.Clock().Now() - start;
            // The wait for the enable bit has a length of its own: attemptsMs plays no part, and
            // the multi-source selection with its shorter budget takes the same ten seconds.
            EXPECT_GE(spent, 10000u) << c.what;
            EXPECT_LT(spent, 10100u) << c.what;
            ExpectNothingTouched(board, c);
        });
    }
}

} // namespace
