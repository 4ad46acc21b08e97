// Group 0x06 on the simulated board: the sensor window bytes each reading
// takes and how it converts them, the descriptors adjusted from firmware
// variables at load, and readings without the global lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/devices/global_lock/global_lock_party.h"
#include "sim/devices/pm1/pm1_event_block.h"
#include "tests/items/board/board_items.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

// Ties what the chip is given to what the host receives. The host's temperatures are tenths of a
// degree, with negative ones in two's complement: -1 degree is -10 and arrives as 0xFFFFFFF6.
struct ReadingCase {
    ItemId id;
    uint8_t reg;     // window register the reading is set at
    double pinValue; // what the chip is given: degrees C, a count, mV at the pin
    uint32_t value;  // what the host receives
};

// Temperatures: signed bytes x 10, with the sentinel between 0xC0 and 0xC8.
const ReadingCase kTemperatureCases[] = {
    {0x06030012, 0x71, 45, 450},
    {0x06030012, 0x71, 0x7F, 1270},
    {0x06030012, 0x71, -128, uint32_t(-1280)}, // 0x80
    {0x06030012, 0x71, -64, uint32_t(-640)},   // 0xC0
    {0x06030012, 0x71, -63, uint32_t(-3000)},  // 0xC1
    {0x06030012, 0x71, -57, uint32_t(-3000)},  // 0xC7
    {0x06030012, 0x71, -56, uint32_t(-560)},   // 0xC8
    {0x06030015, 0x52, 90, 900},
    {0x06030020, 0x10, 33, 330},
    {0x06030021, 0x12, -1, uint32_t(-10)},
};

// Fans: the count high byte first; below 165 reads as stopped.
const ReadingCase kFanCases[] = {
    {0x06040013, 0x3C, 164, 0},     {0x06040013, 0x3C, 165, 165},       {0x06040013, 0x3C, 0xFFFF, 65535},
    {0x06040050, 0x3E, 1234, 1234}, {0x06040051, 0x3A, 0x0100, 256},    {0x06040059, 0x40, 2000, 2000},
    {0x0604005D, 0x42, 777, 777},   {0x0604005E, 0x44, 0x12FE, 0x12FE},
};

// Voltages: the pin in 8 or 16 mV steps, then the row's divider, rounded
// half up (a rest of 454 of 909 rounds up, 452 does not).
const ReadingCase kVoltageCases[] = {
    {0x06020011, 0x00, 150 * 8, 1332}, // 1210800 / 909 = 1332 rest 12
    {0x06020011, 0x00, 196 * 8, 1740}, // rest 452
    {0x06020011, 0x00, 221 * 8, 1963}, // rest 454
    {0x06020080, 0x04, 125 * 8, 12000},
    {0x06020080, 0x04, 1 * 8, 96},
    {0x06020081, 0x01, 125 * 8, 5000},
    {0x06020081, 0x01, 255 * 8, 10200},
    {0x06020082, 0x03, 206 * 16, 3296}, // 16 mV steps, no divider
    {0x06020083, 0x0A, 75 * 16, 1200},
    {0x06020091, 0x0D, 66 * 8, 1056}, // 1/1: 16 x raw, as the worked
                                      // values say
    {0x06020091, 0x0D, 1 * 8, 16},
};

// Runs a whole table in one process on one board. Only the pointer and the count are captured, so
// the table must outlive the call, as the constants above do.
void ExpectReadings(const ReadingCase *cases, size_t count)
{
    InFreshProcess([cases, count] {
        sim::Board &board = LoadBoardItems();
        for (size_t i = 0; i < count; ++i) {
            const ReadingCase &c = cases[i];
            Chip(board).SetReading(c.reg, c.pinValue);
            // Comes after SetReading and before the reading, so that the ports checked below are
            // those of the item alone.
            board.Log().Clear();
            const ItemStatus got = GetItemOf(c.id);
            EXPECT_EQ(got.result, ITEM_RESULT_OK) << std::hex << c.id;
            EXPECT_EQ(got.value, c.value) << std::hex << c.id << " given " << c.pinValue;
            // The window starts at port 0xA00, so register 0x71 is read at 0xA71.
            std::vector<uint32_t> expected = {0xA00u + c.reg};
            // Ids with 0x04 in bits 23-16 are fans, whose count takes two bytes. For register 0x3C
            // the ports must be 0xA3C and then 0xA3D; the other readings take one port.
            if ((c.id & 0x00FF0000) == 0x00040000)
                expected.push_back(0xA00 + c.reg + 1u);
            EXPECT_EQ(PortsTouched(board), expected) << "only the window, high byte first";
        }
        ExpectBoardClean(board);
    });
}

TEST(HardwareMonitorReadings, Temperatures)
{
    // The sentinel comes with ITEM_RESULT_OK, so a host can recognise it by its value only: -63
    // degrees is byte 0xC1 and gives -3000 instead of -630, while the neighbours 0xC0 and 0xC8
    // convert normally.
    ExpectReadings(kTemperatureCases, std::size(kTemperatureCases));
}

TEST(HardwareMonitorReadings, FanSpeeds)
{
    // Counts such as 0x0100 and 0x12FE have unequal bytes, so a swapped byte order would show. 164
    // and 165 lie on either side of the limit for a stopped fan.
    ExpectReadings(kFanCases, std::size(kFanCases));
}

TEST(HardwareMonitorReadings, Voltages)
{
    // The millivolts at the pin become a raw byte before the item scales it. For 0x06020080, 125 *
    // 8 mV is raw 125, and at 96 mV a step the host gets 12000. For 0x06020082, 206 steps of 16 mV
    // give 3296 directly.
    ExpectReadings(kVoltageCases, std::size(kVoltageCases));
}

TEST(HardwareMonitorReadings, FanCountIsNotLatchedBetweenItsTwoBytes)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        Chip(board).SetReading(0x3C, 0x01FF);
        // The count changes from 0x01FF to 0x0200 right after its high byte is read. The first
        // reading thus joins 0x01 with 0x00 into 256, which was never the real count. 256 is above
        // the stopped limit of 165, so it is not turned into 0.
        Chip(board).ChangeReadingAfterRead(0x3C, 0x3C, 0x0200);
        EXPECT_EQ(GetItemOf(0x06040013).value, 0x0100u) << "old high byte, new low byte";
        EXPECT_EQ(GetItemOf(0x06040013).value, 0x0200u);
    });
}

TEST(HardwareMonitorReadings, EveryReadingHoldsTheGlobalLockAndSetIsUnsupported)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        // One item of each kind: temperature, fan and voltage.
        for (const ReadingCase *c : {&kTemperatureCases[0], &kFanCases[0], &kVoltageCases[0]}) {
            board.Get<sim::GlobalLockParty>().Log().Clear();
            GetItemOf(c->id);
            // A lock word of 0 after the reading shows that the lock was given back.
            EXPECT_EQ(board.Get<sim::GlobalLockParty>().Word(), 0u) << "released";
            // Cleared again because the reading above has left its own port accesses in the log.
            board.Log().Clear();
            const ItemStatus set = SetItemOf(c->id, 5, OPERATION_STORE | OPERATION_APPLY);
            EXPECT_EQ(set.result, ITEM_RESULT_UNSUPPORTED);
            EXPECT_TRUE(board.Log().Records().empty()) << "a set touches nothing";
        }
        const ItemDescriptor before = DescriptorOf(0x06030012);
        SetItemOf(0x06030012, 1, OPERATION_STORE | OPERATION_APPLY);
        // A refused set must not reach the descriptor either, although OPERATION_STORE was asked
        // for.
        EXPECT_EQ(DescriptorOf(0x06030012).upperLimit, before.upperLimit);
    });
}

TEST(HardwareMonitorReadings, WithoutTheLockNothingIsReadAndNothingAnswered)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        HoldLockForever(board);
        for (const ItemId id : {0x06030012u, 0x06040013u, 0x06020080u}) {
            board.Log().Clear();
            // The 77 is placed in the status beforehand, so that an item writing a value without
            // the lock would be noticed.
            EXPECT_EQ(GetItemOf(id, 77).result, ITEM_RESULT_NOT_HANDLED) << std::hex << id;
            EXPECT_TRUE(PortsTouched(board, 0xA00, 0xAFF).empty());
        }
        // The status keeps whatever value it came in with, so a caller must look at the result
        // before using the value.
        EXPECT_EQ(GetItemOf(0x06030012, 77).value, 77u) << "the value is left alone";
    });
}

TEST(HardwareMonitorReadings, WithTheLockEnableBitClearTheReadGivesUpAfterAboutTenSeconds)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems(R"("pm1": {"globalLockEnable": false})");
        // Taken after loading, so the time measured is that of the one reading. The clock is the
        // board's own, so the test does not really wait ten seconds.
        const uint64_t start = board.Clock().Now();
        EXPECT_EQ(GetItemOf(0x06040013).result, ITEM_RESULT_NOT_HANDLED);
        EXPECT_GE(board.Clock().Now() - start, 10000u);
        EXPECT_LT(board.Clock().Now() - start, 11000u);
        EXPECT_TRUE(PortsTouched(board, 0xA00, 0xAFF).empty());
        EXPECT_EQ(board.Get<sim::GlobalLockParty>().Word(), 0u) << "the lock word was not tried";
    });
}

struct LimitCase {
    uint32_t limit; // "CpuTempMaxLimit" byte
    uint32_t defaultValue, upperLimit, count;
};

TEST(HardwareMonitorDescriptors, CpuTemperatureRangeFollowsTheLimitVariable)
{
    // The default is the limit times 10 and the upper limit lies 300 above it. The count is upper
    // limit minus minimum plus 1: for 100 that is 1300 - 350 + 1 = 951. A limit of 5 ends exactly
    // at the minimum of 350 and leaves one value; 4 would end at 340, so the table's range stays.
    // As 75 gives the same numbers as the table, the 100 and 5 cases are the ones that prove the
    // variable is used.
    const LimitCase cases[] = {
        {75, 750, 1050, 701}, {100, 1000, 1300, 951},
        {5, 50, 350, 1},      {4, 750, 1050, 701}, // would end below the minimum: the table's range stays
        {0, 750, 1050, 701},
    };
    for (const LimitCase &c : cases) {
        InFreshProcess([c] {
            // Static so that the setup lambda below can use the value without capturing anything.
            static uint32_t limit;
            limit = c.limit;
            // The variable is stored by the setup step of the load, because the descriptors are
            // adjusted while the items load.
            LoadBoardItems("", [](sim::Board &board) { StoreField(board, u"CpuTempMaxLimit", 0, limit); });
            const ItemDescriptor d = DescriptorOf(0x06030012);
            EXPECT_EQ(d.defaultValue, c.defaultValue) << c.limit;
            EXPECT_EQ(d.upperLimit, c.upperLimit) << c.limit;
            EXPECT_EQ(d.count, c.count) << c.limit;
            EXPECT_EQ(d.minimum, 350u);
            EXPECT_EQ(d.flags, uint32_t(ITEM_FLAG_MONITOR));
        });
    }
}

struct FanLimitCase {
    uint32_t lowerLimit;   // "ZentBreezeSetupData" byte 7 of every fan record
    uint32_t headerStatus; // "ZentHwmDeviceStatus" bytes 13 and 21
    uint32_t minimum;
    bool chassisHidden;
};

TEST(HardwareMonitorDescriptors, FanMinimumsAndHiddenChassisHeadersFollowTheVariables)
{
    // A nonzero byte n gives a minimum of (n + 1) * 100: 1 gives 200, 2 gives 300 and 71 gives
    // 7200. 72 would give 7300, over the upper limit, so 200 stays, and 0 gives 0. Of the header
    // states, only 2 hides the header; 0, 1 and 3 leave it visible.
    const FanLimitCase cases[] = {
        {0, 0, 0, false},     {1, 1, 200, false}, {2, 2, 300, true},
        {71, 3, 7200, false}, {72, 2, 200, true}, // above the upper limit: stays 200
    };
    for (const FanLimitCase &c : cases) {
        InFreshProcess([c] {
            static FanLimitCase current;
            current = c;
            LoadBoardItems("", [](sim::Board &board) {
                // Byte 7 of five consecutive records of 28 bytes each: 7, 7 + 28 = 35, and so on
                // up to 119.
                for (uint32_t offset : {7u, 35u, 63u, 91u, 119u})
                    StoreField(board, u"ZentBreezeSetupData", offset, current.lowerLimit);
                StoreField(board, u"ZentHwmDeviceStatus", 13, current.headerStatus);
                StoreField(board, u"ZentHwmDeviceStatus", 21, current.headerStatus);
            });
            for (const ItemId id :
                 {0x06040013u, 0x06040050u, 0x06040051u, 0x06040059u, 0x0604005Du, 0x0604005Eu}) {
                const ItemDescriptor d = DescriptorOf(id);
                EXPECT_EQ(d.minimum, c.minimum) << std::hex << id << " byte " << std::dec << c.lowerLimit;
                // The variable moves minimum but must leave lowerLimit alone, even where minimum
                // drops to 0 or rises to 7200.
                EXPECT_EQ(d.lowerLimit, id == 0x0604005E ? 0u : 200u) << "not changed";
                const bool hidden = (d.flags & ITEM_FLAG_HIDDEN) != 0;
                const bool chassis = id == 0x06040051 || id == 0x06040059;
                // The same status is stored for both headers, so the two chassis fans hide
                // together, and the other four must stay visible in every case.
                EXPECT_EQ(hidden, chassis && c.chassisHidden) << std::hex << id;
            }
        });
    }
}

} // namespace
