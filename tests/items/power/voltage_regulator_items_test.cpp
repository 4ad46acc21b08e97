// Group 0x0E on the simulated board: what each regulator setting reads
// from and writes to the regulator controller at SMBus address 0x20, under
// the ACPI global lock, and what the host receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items/framework/module_entry.h"
#include "sim/devices/global_lock/global_lock_party.h"
#include "sim/devices/smbus/smbus_controller.h"
#include "tests/support/item_harness.h"

namespace {

sim::SmbusController &Bus(sim::Board &board)
{
    return board.Get<sim::SmbusController>();
}

// The device at 0x20 must exist because the pointer is dereferenced; the test for a board without
// the regulator does not use this helper.
sim::RegisterFile &Regulator(sim::Board &board)
{
    return *Bus(board).DeviceAt(0x20);
}

// Empties only the bus log. Register contents stay, and the board's own log, which holds mailbox
// requests and mappings, is cleared separately.
void ClearBus(sim::Board &board)
{
    Bus(board).Log().Clear();
}

// Every transaction since the last clear ran with the lock held by the module.
void ExpectAllUnderTheLock(sim::Board &board, const char *what)
{
    // With no transactions the loop passes without checking anything, so callers also compare the
    // number of transactions.
    for (const sim::SmbusRecord &r : Bus(board).Starts())
        EXPECT_EQ(r.lock.holder, sim::LockHolder::kCaller) << what << ": register " << int(r.command);
}

struct RegisterValue {
    uint8_t reg;
    uint8_t value;
};

struct GetCase {
    const char *what;
    ItemStatus (*get)(uint32_t);
    std::vector<RegisterValue> registers;
    uint32_t expected;
};

TEST(RegulatorSettings, GetsReportTheIndexOfTheCodeTheRegulatorHoldsElseTheRemembered)
{
    const GetCase cases[] = {
        {"load-line level 5", HostGet<ItemKey::kCpuLoadLineCalibration>, {{0x0D, 0x66}, {0x0E, 0x66}}, 4},
        {"load-line registers differ",
         HostGet<ItemKey::kCpuLoadLineCalibration>,
         {{0x0D, 0x66}, {0x0E, 0x44}},
         0},
        {"load-line 0x00 is no level",
         HostGet<ItemKey::kCpuLoadLineCalibration>,
         {{0x0D, 0x00}, {0x0E, 0x00}},
         0},
        {"core current 130%", HostGet<ItemKey::kCpuCurrentCapability>, {{0x19, 0x50}}, 3},
        {"core current unknown code", HostGet<ItemKey::kCpuCurrentCapability>, {{0x19, 0x51}}, 0},
        {"graphics load-line", HostGet<ItemKey::kCpuGraphicsLoadLineCalibration>, {{0x2E, 0x22}}, 6},
        {"graphics current, low bits ignored",
         HostGet<ItemKey::kCpuGraphicsCurrentCapability>,
         {{0x37, 0x85}},
         2},
        {"fixed core frequency",
         HostGet<ItemKey::kFixedCpuVrmSwitchingFrequency>,
         {{0x0B, 0x99}, {0x0C, 0x99}},
         5},
        {"fixed core frequency, no code",
         HostGet<ItemKey::kFixedCpuVrmSwitchingFrequency>,
         {{0x0B, 0x00}, {0x0C, 0x99}},
         2},
        {"fixed graphics frequency",
         HostGet<ItemKey::kFixedCpuGraphicsSwitchingFrequency>,
         {{0x2D, 0x77}},
         5},
        {"fixed graphics frequency, no code",
         HostGet<ItemKey::kFixedCpuGraphicsSwitchingFrequency>,
         {{0x2D, 0x99}},
         1},
    };
    InFreshProcess([&cases] {
        sim::Board &board = LoadModuleOn();
        for (const GetCase &c : cases) {
            for (const RegisterValue &r : c.registers)
                Regulator(board).Set(r.reg, r.value);
            ClearBus(board);
            const ItemStatus got = c.get(0);
            EXPECT_EQ(got.result, ITEM_RESULT_OK) << c.what;
            EXPECT_EQ(got.value, c.expected) << c.what;
            EXPECT_EQ(Bus(board).Starts().size(), c.registers.size()) << c.what;
            ExpectAllUnderTheLock(board, c.what);
        }
        ExpectBoardClean(board);
    });
}

struct SetCase {
    const char *what;
    ItemStatus (*set)(uint32_t, uint32_t);
    std::vector<RegisterValue> before;
    uint32_t value;
    std::vector<RegisterValue> after; // in the order written
    ItemStatus (*get)(uint32_t);
};

TEST(RegulatorSettings, SetsWriteTheRegulatorAndAreRememberedButNeverStored)
{
    const SetCase cases[] = {
        {"load-line",
         HostSet<ItemKey::kCpuLoadLineCalibration>,
         {},
         6,
         {{0x0D, 0x22}, {0x0E, 0x22}},
         HostGet<ItemKey::kCpuLoadLineCalibration>},
        {"core current",
         HostSet<ItemKey::kCpuCurrentCapability>,
         {},
         4,
         {{0x19, 0x60}},
         HostGet<ItemKey::kCpuCurrentCapability>},
        {"duty keeps bits 7 and 3",
         HostSet<ItemKey::kCpuPowerDutyControl>,
         {{0x0F, 0xFF}, {0x10, 0x00}, {0x11, 0x88}, {0x12, 0xFF}},
         1,
         {{0x0F, 0xCC}, {0x10, 0x44}, {0x11, 0xCC}, {0x12, 0xCF}},
         HostGet<ItemKey::kCpuPowerDutyControl>},
        {"duty index 0",
         HostSet<ItemKey::kCpuPowerDutyControl>,
         {{0x0F, 0x00}, {0x12, 0x00}},
         0,
         {{0x0F, 0x53}, {0x10, 0x53}, {0x11, 0x35}, {0x12, 0x30}},
         HostGet<ItemKey::kCpuPowerDutyControl>},
        {"phase extreme",
         HostSet<ItemKey::kCpuPowerPhaseControl>,
         {{0x1D, 0x50}, {0x1E, 0x01}, {0x05, 0xFF}},
         1,
         {{0x1D, 0x70},
          {0x1E, 0x11},
          {0x01, 0x33},
          {0x02, 0x33},
          {0x03, 0x19},
          {0x04, 0x00},
          {0x05, 0x8F},
          {0x06, 0x00},
          {0x0B, 0x55},
          {0x0C, 0x55}},
         HostGet<ItemKey::kCpuPowerPhaseControl>},
        {"phase standard",
         HostSet<ItemKey::kCpuPowerPhaseControl>,
         {{0x1D, 0x70}, {0x1E, 0x11}},
         0,
         {{0x1D, 0x50},
          {0x1E, 0x01},
          {0x01, 0x00},
          {0x02, 0x00},
          {0x03, 0x00},
          {0x04, 0x00},
          {0x05, 0x00},
          {0x06, 0x00},
          {0x0B, 0x55},
          {0x0C, 0x55}},
         HostGet<ItemKey::kCpuPowerPhaseControl>},
        {"graphics load-line",
         HostSet<ItemKey::kCpuGraphicsLoadLineCalibration>,
         {},
         0,
         {{0x2E, 0xEE}},
         HostGet<ItemKey::kCpuGraphicsLoadLineCalibration>},
        {"graphics current keeps bits 3-0",
         HostSet<ItemKey::kCpuGraphicsCurrentCapability>,
         {{0x37, 0x35}},
         4,
         {{0x37, 0xA5}},
         HostGet<ItemKey::kCpuGraphicsCurrentCapability>},
        {"fixed core frequency",
         HostSet<ItemKey::kFixedCpuVrmSwitchingFrequency>,
         {},
         0,
         {{0x0B, 0x22}, {0x0C, 0x22}},
         HostGet<ItemKey::kFixedCpuVrmSwitchingFrequency>},
        {"fixed graphics frequency",
         HostSet<ItemKey::kFixedCpuGraphicsSwitchingFrequency>,
         {},
         3,
         {{0x2D, 0x55}},
         HostGet<ItemKey::kFixedCpuGraphicsSwitchingFrequency>},
        {"core frequency mode",
         HostSet<ItemKey::kCpuVrmSwitchingFrequency>,
         {},
         1,
         {},
         HostGet<ItemKey::kCpuVrmSwitchingFrequency>},
        {"graphics frequency mode",
         HostSet<ItemKey::kCpuGraphicsVrmSwitchingFrequency>,
         {},
         1,
         {},
         HostGet<ItemKey::kCpuGraphicsVrmSwitchingFrequency>},
    };
    for (const SetCase &c : cases) {
        InFreshProcess([&c] {
            sim::Board &board = LoadModuleOn();
            for (const RegisterValue &r : c.before)
                Regulator(board).Set(r.reg, r.value);
            ClearBoardLogs(board);
            ClearBus(board);
            // The operation word is not looked at: a set without any bit writes.
            EXPECT_EQ(c.set(c.value, 0).result, ITEM_RESULT_OK) << c.what;
            std::vector<sim::SmbusRecord> writes = Bus(board).Log().Select([](const sim::SmbusRecord &r) {
                return r.event == sim::SmbusEvent::kStart && (r.addressByte & 1) == 0;
            });
            ASSERT_EQ(writes.size(), c.after.size()) << c.what;
            for (size_t i = 0; i < c.after.size(); ++i) {
                EXPECT_EQ(writes[i].addressByte, 0x40) << c.what;
                EXPECT_EQ(writes[i].command, c.after[i].reg) << c.what << " write " << i;
                EXPECT_EQ(writes[i].data, std::vector<uint8_t>{c.after[i].value}) << c.what << " write " << i;
                EXPECT_EQ(Regulator(board).Get(c.after[i].reg), c.after[i].value) << c.what;
            }
            ExpectAllUnderTheLock(board, c.what);
            EXPECT_EQ(c.get(0).value, c.value) << c.what << ": remembered or read back";
            for (const VariableRequest &r : MailboxRequests(board))
                EXPECT_FALSE(r.write) << c.what << ": a set is never stored";
            ExpectBoardClean(board);
        });
    }
}

struct RefusedCase {
    const char *what;
    ItemStatus (*set)(uint32_t, uint32_t);
    uint32_t value;
};

// Refusal must come before any access. The global lock lies in the FACS, so taking it would need a
// mapping, and the absence of a mapping record shows that the value was checked first.
TEST(RegulatorSettings, ValuesOutsideTheListsAreRefusedWithoutTheLockOrTheBus)
{
    // Sets take an index, not a physical quantity, which is why 35 is refused for the fixed
    // frequency. Phase value 3 is left out because it is accepted; it has a test of its own.
    const RefusedCase cases[] = {
        {"load-line 7 (no level)", HostSet<ItemKey::kCpuLoadLineCalibration>, 7},
        {"load-line 8", HostSet<ItemKey::kCpuLoadLineCalibration>, 8},
        {"core current 5", HostSet<ItemKey::kCpuCurrentCapability>, 5},
        {"graphics current 5", HostSet<ItemKey::kCpuGraphicsCurrentCapability>, 5},
        {"graphics load-line 0xFFFFFFFF", HostSet<ItemKey::kCpuGraphicsLoadLineCalibration>, 0xFFFFFFFF},
        {"duty 2", HostSet<ItemKey::kCpuPowerDutyControl>, 2},
        {"phase 2", HostSet<ItemKey::kCpuPowerPhaseControl>, 2},
        {"phase 4", HostSet<ItemKey::kCpuPowerPhaseControl>, 4},
        {"core frequency mode 2", HostSet<ItemKey::kCpuVrmSwitchingFrequency>, 2},
        {"graphics frequency mode 2", HostSet<ItemKey::kCpuGraphicsVrmSwitchingFrequency>, 2},
        {"fixed core frequency 6", HostSet<ItemKey::kFixedCpuVrmSwitchingFrequency>, 6},
        {"fixed graphics frequency 35 (a raw value)", HostSet<ItemKey::kFixedCpuGraphicsSwitchingFrequency>,
         35},
    };
    InFreshProcess([&cases] {
        sim::Board &board = LoadModuleOn();
        for (const RefusedCase &c : cases) {
            ClearBoardLogs(board);
            ClearBus(board);
            EXPECT_EQ(c.set(c.value, OPERATION_APPLY).result, ITEM_RESULT_FAILED) << c.what;
            // The full log is checked, not just the starts, so no bus event of any kind may occur.
            EXPECT_TRUE(Bus(board).Log().Records().empty()) << c.what;
            EXPECT_TRUE(board.Log().Select({sim::AccessKind::kMap}).empty())
                << c.what << ": the FACS was mapped";
        }
        ExpectBoardClean(board);
    });
}

TEST(RegulatorSettings, PhaseValue3IsAnsweredAndChangesNothing)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        // The index is moved to 1 first, so that a fallback to 0 could be told apart from an index
        // that was left alone.
        ASSERT_EQ(HostSet<ItemKey::kCpuPowerPhaseControl>(1, 0).result, ITEM_RESULT_OK);
        ClearBus(board);
        EXPECT_EQ(HostSet<ItemKey::kCpuPowerPhaseControl>(3, 0).result, ITEM_RESULT_OK);
        EXPECT_TRUE(Bus(board).Starts().empty());
        EXPECT_EQ(HostGet<ItemKey::kCpuPowerPhaseControl>().value, 1u) << "the index stays inside the list";
        ExpectBoardClean(board);
    });
}

// The phase set overwrites the registers behind the fixed-frequency item, whose get trusts the
// registers before its own memory. It therefore reports 2, the index of code 0x55, although 5 was
// the last value set.
TEST(RegulatorSettings, PhaseControlSetsTheFixedFrequencyRegistersToIndex2)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        ASSERT_EQ(HostSet<ItemKey::kFixedCpuVrmSwitchingFrequency>(5, 0).result, ITEM_RESULT_OK);
        ASSERT_EQ(HostSet<ItemKey::kCpuPowerPhaseControl>(0, 0).result, ITEM_RESULT_OK);
        EXPECT_EQ(HostGet<ItemKey::kFixedCpuVrmSwitchingFrequency>().value, 2u);
        ExpectBoardClean(board);
    });
}

// A busy lock is reported as not handled, which differs from both a refused value and a failed
// transfer. The gets give up as well, even the duty get, which could have answered from memory.
TEST(RegulatorSettings, WithTheLockHeldElsewhereNothingIsReadOrWrittenAndTheIndexStays)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        ASSERT_EQ(HostSet<ItemKey::kCpuPowerDutyControl>(1, 0).result, ITEM_RESULT_OK);
        // The hold has to outlast all the attempts below. The cast is needed because shifting a
        // 32-bit int by 40 is undefined.
        ASSERT_TRUE(board.Get<sim::GlobalLockParty>().HoldFor(uint64_t(1) << 40));
        ClearBus(board);
        // Index 0 differs from the 1 set before, so the final get would reveal a set that changed
        // the index without reaching the regulator.
        EXPECT_EQ(HostSet<ItemKey::kCpuPowerDutyControl>(0, 0).result, ITEM_RESULT_NOT_HANDLED);
        EXPECT_EQ(HostGet<ItemKey::kCpuLoadLineCalibration>().result, ITEM_RESULT_NOT_HANDLED);
        EXPECT_EQ(HostGet<ItemKey::kCpuPowerDutyControl>().result, ITEM_RESULT_NOT_HANDLED);
        // The switching-frequency modes take no lock.
        EXPECT_EQ(HostSet<ItemKey::kCpuVrmSwitchingFrequency>(1, 0).result, ITEM_RESULT_OK);
        EXPECT_TRUE(Bus(board).Log().Records().empty());
        // With the lock free again the get succeeds, and its 1 shows that the set to 0 left no
        // trace.
        board.Get<sim::GlobalLockParty>().Release();
        EXPECT_EQ(HostGet<ItemKey::kCpuPowerDutyControl>().value, 1u);
        ExpectBoardClean(board);
    });
}

TEST(RegulatorSettings, WithoutTheRegulatorSetsFailKeepTheIndexAndGetsReportIt)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn(R"("smbus": {"devices": [{"address": "0x20", "present": false}]})");
        struct Case {
            const char *what;
            ItemStatus (*set)(uint32_t, uint32_t);
            ItemStatus (*get)(uint32_t);
        };
        const Case cases[] = {
            {"load-line", HostSet<ItemKey::kCpuLoadLineCalibration>,
             HostGet<ItemKey::kCpuLoadLineCalibration>},
            {"duty", HostSet<ItemKey::kCpuPowerDutyControl>, HostGet<ItemKey::kCpuPowerDutyControl>},
            {"phase", HostSet<ItemKey::kCpuPowerPhaseControl>, HostGet<ItemKey::kCpuPowerPhaseControl>},
            {"graphics current", HostSet<ItemKey::kCpuGraphicsCurrentCapability>,
             HostGet<ItemKey::kCpuGraphicsCurrentCapability>},
        };
        for (const Case &c : cases) {
            ClearBus(board);
            EXPECT_EQ(c.set(1, 0).result, ITEM_RESULT_FAILED) << c.what;
            // A read-modify-write stops at its failed read.
            for (const sim::SmbusRecord &r : Bus(board).Starts())
                EXPECT_EQ(r.command, Bus(board).Starts()[0].command) << c.what << ": went on after a failure";
            const ItemStatus got = c.get(0);
            EXPECT_EQ(got.result, ITEM_RESULT_OK) << c.what;
            EXPECT_EQ(got.value, 0u) << c.what;
        }
        ExpectBoardClean(board);
    });
}

// Stored fields come in different forms. Duty holds the index itself, so 1 stays 1; phase and
// load-line hold index plus one, so 2 becomes 1 and 3 becomes 2. The core mode 9 lies outside its
// list and becomes 0.
TEST(RegulatorSettings, StartingIndicesComeFromTheStoredFieldsInsideTheLists)
{
    InFreshProcess([] {
        // Registers 0x0D and 0x0B are set to 0x00, which is no known code, so the load-line and
        // fixed-frequency gets have to fall back to the starting index that this test is about.
        sim::Board &board = LoadModuleOn(R"("variables": [{"name": "VARSTORE_OCMR_SETTINGS_NAME",
            "guid": "A3A3B874-7636-4182-BA1E-F52C584494E3", "size": 1536,
            "fields": [{"offset": 1288, "label": "duty", "value": 1},
                       {"offset": 1289, "label": "phase", "value": 2},
                       {"offset": 1283, "label": "core mode", "value": 9},
                       {"offset": 1295, "label": "graphics mode", "value": 1},
                       {"offset": 1280, "label": "load-line", "value": 3}]}],
            "smbus": {"devices": [{"address": "0x20", "registers": {"0x0D": "0x00", "0x0B": "0x00"}}]})");
        EXPECT_EQ(HostGet<ItemKey::kCpuPowerDutyControl>().value, 1u) << "index form";
        EXPECT_EQ(HostGet<ItemKey::kCpuPowerPhaseControl>().value, 1u) << "index + 1 form";
        EXPECT_EQ(HostGet<ItemKey::kCpuVrmSwitchingFrequency>().value, 0u) << "outside the list";
        EXPECT_EQ(HostGet<ItemKey::kCpuGraphicsVrmSwitchingFrequency>().value, 1u);
        EXPECT_EQ(HostGet<ItemKey::kCpuLoadLineCalibration>().value, 2u) << "stored 3, plus-one form";
        EXPECT_EQ(HostGet<ItemKey::kFixedCpuVrmSwitchingFrequency>().value, 2u) << "(35 - 25) / 5";
        ExpectBoardClean(board);
    });
}

TEST(RegulatorSettings, WithoutIntegratedGraphicsTheGraphicsSettingsAreNotOffered)
{
    InFreshProcess([] {
        // Device 2 disabled in the host bridge.
        sim::Board &board = StartBoard(R"("pci": {"hostBridge": {"deviceEnable": "0x000024AB"}})");
        // The board is started and the module attached in separate steps, and no log is cleared in
        // between, so the trace lines written during the load can be counted below.
        ModuleEntry(kProcessAttach);
        for (ItemId id : {0x0E08002Au, 0x0E08002Bu, 0x0E070072u, 0x0E010075u})
            EXPECT_FALSE(IsRegisteredWithHost(id)) << std::hex << id;
        // The settings for the processor cores must still be offered, which rules out that the
        // whole group was dropped.
        for (ItemId id : {0x0E080020u, 0x0E080021u, 0x0E070022u, 0x0E010025u, 0x0E080024u, 0x0E080026u})
            EXPECT_TRUE(IsRegisteredWithHost(id)) << std::hex << id;
        size_t traced = 0;
        // The space after the 0 is part of the search text, so a longer number that begins with 0
        // does not count.
        for (const std::string &line : TraceLines(board))
            traced += line.find("IGD_OR_OGD = 0 ") != std::string::npos ? 1 : 0;
        EXPECT_EQ(traced, 8u) << "once per option item";
    });
    // The same four items appear on the default board, so their absence above is due to the
    // disabled device. A second process is needed because the module is loaded anew.
    InFreshProcess([] {
        LoadModuleOn();
        for (ItemId id : {0x0E08002Au, 0x0E08002Bu, 0x0E070072u, 0x0E010075u})
            EXPECT_TRUE(IsRegisteredWithHost(id)) << std::hex << id;
    });
}

} // namespace
