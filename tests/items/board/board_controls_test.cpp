// Groups 0x10, 0x11 and 0x13 on the simulated board: the boot-to-setup
// request, the Super I/O watchdog, and the LED switches' mode byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/devices/mailbox/variable_mailbox.h"
#include "sim/devices/super_io/super_io_chip.h"
#include "tests/items/board/board_items.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

// A profile section that leaves the name RAMB out of the DSDT. With it, sets that have to go
// through the mailbox fail.
constexpr const char *kNoMailbox = R"("acpi": {"dsdt": {"omitNames": ["RAMB"]}})";

TEST(EnterSetup, SetsTheBootToFirmwareBitWhateverTheValue)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        StoreField(board, u"OsIndications", 0, 0xA4);
        EXPECT_EQ(SetItemOf(0x10070002, 0, 0).result, ITEM_RESULT_OK);
        EXPECT_EQ(StoredField(board, u"OsIndications", 0), 0xA5u) << "bits 1-7 kept";
        EXPECT_EQ(SetItemOf(0x10070002, 1, OPERATION_STORE | OPERATION_APPLY).result, ITEM_RESULT_OK);
        EXPECT_EQ(StoredField(board, u"OsIndications", 0), 0xA5u);
        EXPECT_EQ(GetItemOf(0x10070002).result, ITEM_RESULT_UNSUPPORTED);
        ExpectBoardClean(board);
    });
}

TEST(EnterSetup, WithoutTheMailboxTheSetFails)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems(kNoMailbox);
        EXPECT_EQ(SetItemOf(0x10070002, 1, OPERATION_STORE | OPERATION_APPLY).result, ITEM_RESULT_FAILED);
        EXPECT_EQ(StoredField(board, u"OsIndications", 0), 0u);
    });
}

// The mappings of one set once the buffer is known: the read's block write
// (1) and read-back (2), then the write's block write (3). A byte not read
// is never written; a write that did not happen fails the set.
TEST(EnterSetup, AReadOrWriteThatDidNotReachTheFirmwareFailsTheSet)
{
    struct Case {
        const char *what;
        uint32_t failedMapping;
        size_t served; // mailbox requests the firmware served
    };
    const Case cases[] = {
        {"the read's block cannot be written", 1, 0},
        {"the read's answer cannot be read back", 2, 1},
        {"the write's block cannot be written", 3, 1},
    };
    for (const Case &c : cases) {
        InFreshProcess([&c] {
            sim::Board &board = LoadBoardItems();
            ASSERT_EQ(SetItemOf(0x10070002, 1, OPERATION_STORE | OPERATION_APPLY).result, ITEM_RESULT_OK)
                << "lookups out of the way";
            StoreField(board, u"OsIndications", 0, 0xA4);
            ClearMailboxRequests(board);
            board.Faults().FailMapping(sim::CallWindow::At(c.failedMapping));
            EXPECT_EQ(SetItemOf(0x10070002, 1, OPERATION_STORE | OPERATION_APPLY).result, ITEM_RESULT_FAILED)
                << c.what;
            EXPECT_EQ(StoredField(board, u"OsIndications", 0), 0xA4u) << c.what;
            const std::vector<VariableRequest> requests = MailboxRequests(board);
            EXPECT_EQ(requests.size(), c.served) << c.what;
            for (const VariableRequest &r : requests)
                EXPECT_FALSE(r.write) << c.what;
            ExpectBoardClean(board);
        });
    }
}

TEST(EnterSetup, WithoutAnSmiCommandPortNothingIsServedAndTheSetFails)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems(R"("acpi": {"fadt": {"smiCommandPort": 0}})");
        StoreField(board, u"OsIndications", 0, 0xA4);
        EXPECT_EQ(SetItemOf(0x10070002, 1, OPERATION_STORE | OPERATION_APPLY).result, ITEM_RESULT_FAILED);
        EXPECT_EQ(StoredField(board, u"OsIndications", 0), 0xA4u);
        EXPECT_TRUE(MailboxRequests(board).empty());
    });
}

// Stored settings of the fan and boot groups whose write cannot reach the
// firmware: the set fails and the cache keeps what the get read (0 without
// a mailbox, as the get answers).
TEST(StoredSettings, ASetThatCannotReachTheFirmwareFailsAndKeepsTheReading)
{
    const char *const boards[] = {kNoMailbox, R"("acpi": {"fadt": {"smiCommandPort": 0}})"};
    const ItemId items[] = {0x10080003, 0x10080004, 0x04070010, 0x04070070};
    for (const char *profile : boards) {
        InFreshProcess([profile, &items] {
            sim::Board &board = LoadBoardItems(profile);
            for (const ItemId id : items) {
                const ItemStatus before = GetItemOf(id);
                EXPECT_EQ(before.result & ITEM_RESULT_OK, ITEM_RESULT_OK) << std::hex << id;
                EXPECT_EQ(SetItemOf(id, before.value ^ 1, OPERATION_STORE | OPERATION_APPLY).result,
                          ITEM_RESULT_FAILED)
                    << std::hex << id;
                EXPECT_EQ(GetItemOf(id).value, before.value) << std::hex << id << ": nothing kept";
            }
            EXPECT_TRUE(MailboxRequests(board).empty()) << profile;
        });
    }
}

TEST(LedSwitch, AWriteThatCannotReachTheFirmwareFailsAndKeepsTheMode)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems(R"("acpi": {"fadt": {"smiCommandPort": 0}})");
        const uint32_t before = GetItemOf(0x13060040).value;
        EXPECT_EQ(SetItemOf(0x13060040, before ^ 1, OPERATION_STORE | OPERATION_APPLY).result,
                  ITEM_RESULT_FAILED);
        EXPECT_EQ(GetItemOf(0x13060040).value, before) << "the kept mode agrees with the firmware";
        EXPECT_TRUE(MailboxRequests(board).empty());
    });
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        const uint32_t before = GetItemOf(0x13060040).value;
        const uint32_t stored = StoredField(board, u"SetupLedData", 3);
        const uint32_t buffer = board.Get<sim::VariableMailbox>().Buffer();
        board.Faults().FailMappingRange(buffer, buffer);
        EXPECT_EQ(SetItemOf(0x13060040, before ^ 1, OPERATION_STORE | OPERATION_APPLY).result,
                  ITEM_RESULT_FAILED);
        EXPECT_EQ(StoredField(board, u"SetupLedData", 3), stored);
        EXPECT_EQ(GetItemOf(0x13060040).value, before) << "the mode kept";
        board.TakeErrors();
    });
}

// The defaulted comparison lets whole vectors of writes be compared, order included.
struct RegisterWrite {
    uint8_t device, reg, value;
    bool operator==(const RegisterWrite &) const = default;
};

// GoogleTest finds this by its name and the argument's type and uses it in failure messages. The
// casts to int are needed because a uint8_t would be printed as a character.
void PrintTo(const RegisterWrite &w, std::ostream *out)
{
    *out << std::hex << "device 0x" << int(w.device) << " register 0x" << int(w.reg) << " := 0x"
         << int(w.value);
}

// Checks the lock for each record, whatever its event, but returns only the plain writes in their
// order.
std::vector<RegisterWrite> LockedWrites(sim::SuperIoChip &chip)
{
    std::vector<RegisterWrite> writes;
    for (const sim::SioRecord &r : chip.RegisterWrites()) {
        EXPECT_TRUE(r.lockHeld) << "every write under the global lock";
        if (r.event == sim::SioEvent::kWrite)
            writes.push_back({r.device, r.reg, r.value});
    }
    return writes;
}

// A start clears bit 4 of device 0x0D register 0xF0 (0xFF to 0xEF), sets bit 4 of device 0x08
// register 0x30 (0x02 to 0x12) and writes the count to 0xF9. A stop clears bits 3 and 4 of the
// first (0xFF to 0xE7), leaves bit 4 of the second clear and writes 0.
TEST(Watchdog, StartsAndStopsTheChipsWatchdogUnderTheLock)
{
    struct Case {
        uint32_t value;
        std::vector<RegisterWrite> writes; // from 0xF0 = 0xFF, 0x30 = 0x02
    };
    const Case cases[] = {
        {30, {{0x0D, 0xF0, 0xEF}, {0x08, 0x30, 0x12}, {0x08, 0xF9, 30}}},
        {255, {{0x0D, 0xF0, 0xEF}, {0x08, 0x30, 0x12}, {0x08, 0xF9, 255}}},
        {0, {{0x0D, 0xF0, 0xE7}, {0x08, 0x30, 0x02}, {0x08, 0xF9, 0}}},
    };
    InFreshProcess([&cases] {
        sim::Board &board = LoadBoardItems();
        auto &chip = Chip(board);
        for (const Case &c : cases) {
            // Each case starts from the same register values, since the one before has changed
            // them. The log is cleared afterwards so that only the writes of the set itself are
            // compared.
            chip.SetRegister(0x0D, 0xF0, 0xFF);
            chip.SetRegister(0x08, 0x30, 0x02);
            chip.Log().Clear();
            EXPECT_EQ(SetItemOf(0x11060007, c.value, 0).result, ITEM_RESULT_OK) << c.value;
            EXPECT_EQ(LockedWrites(chip), c.writes) << c.value;
            EXPECT_FALSE(chip.InConfigMode());
        }
        EXPECT_EQ(GetItemOf(0x11060007).result, ITEM_RESULT_UNSUPPORTED);
        ExpectBoardClean(board);
    });
}

TEST(Watchdog, ACountStartedInSecondsFiresWhenItRunsOut)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        ASSERT_EQ(SetItemOf(0x11060007, 3, OPERATION_STORE | OPERATION_APPLY).result, ITEM_RESULT_OK);
        board.Clock().Advance(2900);
        EXPECT_EQ(Chip(board).WatchdogFirings(), 0u);
        board.Clock().Advance(200);
        EXPECT_EQ(Chip(board).WatchdogFirings(), 1u);
    });
}

TEST(Watchdog, CountsAboveAByteAreRefusedAndALockNotHadTouchesNothing)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        auto &chip = Chip(board);
        ASSERT_EQ(SetItemOf(0x11060007, 30, OPERATION_STORE | OPERATION_APPLY).result, ITEM_RESULT_OK);
        chip.Log().Clear();
        for (const uint32_t value : {0x100u, 0x11Eu, 0xFFFFFFFFu}) {
            EXPECT_EQ(SetItemOf(0x11060007, value, OPERATION_STORE | OPERATION_APPLY).result,
                      ITEM_RESULT_FAILED)
                << value;
            EXPECT_TRUE(chip.Log().Records().empty()) << "0x100 would have stopped the watchdog";
        }
        HoldLockForever(board);
        EXPECT_EQ(SetItemOf(0x11060007, 0, OPERATION_STORE | OPERATION_APPLY).result,
                  ITEM_RESULT_NOT_HANDLED);
        EXPECT_TRUE(chip.Log().Records().empty());
        EXPECT_EQ(chip.Register(0x08, 0x30) & 0x10, 0x10) << "still running (the count went on in the wait)";
    });
}

// The get is a step of its own because it changes what a later set writes.
struct LedCase {
    const char *what;
    uint32_t stored; // the mode byte at load
    bool getFirst;
    uint32_t readValue; // what the get answers (99 passed in)
    uint32_t setValue;
    uint32_t written; // the mode byte afterwards
};

// Modes 0 and 2 read as 1, modes 1 and 3 as 0. A get also settles the companion: it is 1 after
// mode 0 or 3 and 0 after mode 1 or 2. Setting 1 then writes 0 with the companion and 2 without
// it; setting 0 writes 3 or 1. So with mode 0 stored, setting 1 writes 0 after a get but 2 without
// one.
TEST(LedSwitch, ModesCombineTheSwitchWithTheCompanionBit)
{
    const LedCase cases[] = {
        {"mode 2 reads 1; setting 0 writes 1", 2, true, 1, 0, 1},
        {"mode 0 reads 1 with the companion; setting 0 writes 3", 0, true, 1, 0, 3},
        {"mode 0 with the companion, setting 1 writes 0", 0, true, 1, 1, 0},
        {"mode 3 reads 0; setting 1 writes 0", 3, true, 0, 1, 0},
        {"mode 1 reads 0; setting 1 writes 2", 1, true, 0, 1, 2},
        {"before any get the companion is 0: 1 writes 2", 0, false, 0, 1, 2},
        {"setting 5 writes 3", 1, true, 0, 5, 3},
        {"mode 7 answers OK and leaves the value", 7, true, 99, 0x100, 1},
    };
    for (const LedCase &c : cases) {
        InFreshProcess([&c] {
            // Static because LoadBoardItems takes a plain function pointer, to which a lambda with
            // captures does not convert. The byte must be stored in that callback, before the
            // module loads, as the mode is read at load.
            static uint32_t stored;
            stored = c.stored;
            sim::Board &board =
                LoadBoardItems("", [](sim::Board &b) { StoreField(b, u"SetupLedData", 3, stored); });
            if (c.getFirst) {
                const ItemStatus got = GetItemOf(0x13060040, 99);
                EXPECT_EQ(got.result, ITEM_RESULT_OK) << c.what;
                EXPECT_EQ(got.value, c.readValue) << c.what;
            }
            EXPECT_EQ(board.Get<sim::VariableMailbox>().Log().Records().size(), 0u) << "read once, at load";
            EXPECT_EQ(SetItemOf(0x13060040, c.setValue, 0).result, ITEM_RESULT_OK) << c.what;
            EXPECT_EQ(StoredField(board, u"SetupLedData", 3), c.written) << c.what;
            EXPECT_EQ(StoredField(board, u"SetupLedData", 4), 1u) << "the S5 byte stays";
            const ItemStatus after = GetItemOf(0x13060040, 99);
            // The 99 passed in would show if the get left the value alone, as it does for mode 7.
            EXPECT_EQ(after.value, c.written == 0 || c.written == 2 ? 1u : 0u) << "from the kept mode";
            ExpectBoardClean(board);
        });
    }
}

TEST(LedSwitch, WithoutTheLockOrTheMailboxNothingIsWrittenAndTheModeStays)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        HoldLockForever(board);
        EXPECT_EQ(SetItemOf(0x13060044, 1, OPERATION_STORE | OPERATION_APPLY).result,
                  ITEM_RESULT_NOT_HANDLED);
        EXPECT_EQ(StoredField(board, u"SetupLedData", 4), 1u);
        EXPECT_EQ(GetItemOf(0x13060044).value, 0u) << "mode 1 kept";
    });
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems(kNoMailbox);
        EXPECT_EQ(SetItemOf(0x13060044, 1, OPERATION_STORE | OPERATION_APPLY).result, ITEM_RESULT_FAILED);
        EXPECT_TRUE(board.Get<sim::VariableMailbox>().Log().Records().empty());
    });
}

} // namespace
