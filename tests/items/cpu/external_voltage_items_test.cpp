// The regulator, auxiliary-rail, PCH 1.8V and memory PMIC items of group
// 0x03 on the simulated board: what reached the SMBus devices and the GPIO
// pads, what the host received and what the firmware stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items/framework/module_entry.h"
#include "sim/devices/pch_gpio/pch_gpio.h"
#include "sim/devices/smbus/smbus_controller.h"
#include "tests/support/item_harness.h"

namespace {

sim::SmbusController &Bus(sim::Board &board)
{
    return board.Get<sim::SmbusController>();
}

// Takes the 7-bit device address, as the profiles do. The records hold the address byte, which is
// that address shifted left by one: device 0x20 appears as 0x40 when written and 0x41 when read.
uint32_t Reg(sim::Board &board, uint8_t address, uint8_t reg)
{
    return Bus(board).DeviceAt(address)->Get(reg);
}

// Changes the simulated device directly, so a test can set up a reading without making the product
// write it.
void SetReg(sim::Board &board, uint8_t address, uint8_t reg, uint8_t value)
{
    Bus(board).DeviceAt(address)->Set(reg, value);
}

// The (address byte, command, data) of every write since the last clear.
struct Written {
    uint8_t addressByte;
    uint8_t command;
    uint8_t value;
    bool operator==(const Written &) const = default;
};

void PrintTo(const Written &w, std::ostream *out)
{
    *out << std::hex << "0x" << int(w.addressByte) << "/0x" << int(w.command) << " = 0x" << int(w.value);
}

// Bit 0 of the address byte is the SMBus direction bit, clear for a write. Transfers without data
// are skipped and only the first data byte is kept, which suits byte-wide registers. Clear the bus
// log after loading, or the load's own traffic is included.
std::vector<Written> Writes(sim::Board &board)
{
    std::vector<Written> out;
    for (const sim::SmbusRecord &r : Bus(board).Starts()) {
        if ((r.addressByte & 1) == 0 && !r.data.empty())
            out.push_back({r.addressByte, r.command, r.data[0]});
    }
    return out;
}

// Returns 7-bit addresses, so 0x41 comes back as 0x20. A read that failed is listed as well, which
// lets tests see where the product looked for an absent device.
std::vector<uint8_t> ReadAddresses(sim::Board &board, uint8_t command)
{
    std::vector<uint8_t> out;
    for (const sim::SmbusRecord &r : Bus(board).Starts()) {
        if ((r.addressByte & 1) != 0 && r.command == command)
            out.push_back(uint8_t(r.addressByte >> 1));
    }
    return out;
}

// Bit 4 of mode register 1 (0x1D) is clear here, which puts the regulator in offset operation at
// load.
constexpr const char *kOffsetMode = R"("smbus": {"devices": [{"address": "0x20",
    "registers": {"0x1D": "0x00", "0x39": "0x00"}}]})";

// In VID operation the index is the VID code minus 71, in 5 mV steps from 600 mV: code 171 is
// index 100, or 1100 mV. Codes below 71 read as index 0.
TEST(VrmVoltage, VidModeRangeAndReadings)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        ItemDescriptor d{};
        ItemSlot<ItemKey::kVrmCoreVoltage>->Describe(&d);
        // The masks keep the low 24 bits, where the minimum's value is; the top byte of the field
        // is not part of the number.
        EXPECT_EQ(d.minimum & 0xFFFFFF, 600u);
        EXPECT_EQ(d.step, 5u);
        EXPECT_EQ(d.count, 221u);
        struct Case {
            uint8_t vid;
            uint8_t offset;
            uint32_t index;
        };
        // Mode register 2 read 0 at load: the offset registers are not added.
        for (const Case &c : {Case{171, 0, 100}, Case{71, 0, 0}, Case{255, 16, 184}, Case{10, 0, 0}}) {
            SetReg(board, 0x20, 0x14, c.vid);
            SetReg(board, 0x20, 7, c.offset);
            EXPECT_EQ(HostGet<ItemKey::kVrmCoreVoltage>().value, c.index) << int(c.vid);
        }
        ExpectBoardClean(board);
    });
    // Mode register 2 as read at load decides whether the offset is added.
    InFreshProcess([] {
        sim::Board &board =
            LoadModuleOn(R"("smbus": {"devices": [{"address": "0x20", "registers": {"0x1E": "0x20"}}]})");
        // The same registers as the 255/16 case above now give 184 + 16 = 200, because bit 5 of
        // mode register 2 was set when the module loaded.
        SetReg(board, 0x20, 0x14, 255);
        SetReg(board, 0x20, 7, 16);
        EXPECT_EQ(HostGet<ItemKey::kVrmCoreVoltage>().value, 200u);
        ExpectBoardClean(board);
    });
}

TEST(VrmVoltage, VidModeSetsWriteTheModeVidAndOffsetRegisters)
{
    struct Case {
        uint32_t index;
        std::vector<Written> writes;
        uint8_t mode2After;
    };
    // Index 100 fits the VID byte as 171. Index 200 would need 271, so the VID stops at 255 and
    // the remaining 16 goes to the four offset registers. Offset adding is switched off first,
    // turned on again once all four offsets are in place, and the VID comes last. The comparison
    // is ordered, so a change in this sequence fails the test.
    const Case cases[] = {
        {100, {{0x40, 0x1D, 0x50}, {0x40, 0x1E, 0x00}, {0x40, 0x14, 171}}, 0x00},
        {200,
         {{0x40, 0x1D, 0x50},
          {0x40, 0x1E, 0x00},
          {0x40, 7, 16},
          {0x40, 8, 16},
          {0x40, 9, 16},
          {0x40, 10, 16},
          {0x40, 0x1E, 0x20},
          {0x40, 0x14, 255}},
         0x20},
    };
    for (const Case &c : cases) {
        InFreshProcess([&c] {
            sim::Board &board = LoadModuleOn();
            // Loading already talks to the regulator to find its mode; clearing here leaves the
            // set's own transfers.
            Bus(board).Log().Clear();
            EXPECT_EQ(HostSet<ItemKey::kVrmCoreVoltage>(c.index, OPERATION_APPLY).result, ITEM_RESULT_OK);
            EXPECT_EQ(Writes(board), c.writes) << c.index;
            EXPECT_EQ(Reg(board, 0x20, 0x1E), c.mode2After);
            ExpectBoardClean(board);
        });
    }
}

TEST(VrmVoltage, OffsetModeReadingsAndSets)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn(kOffsetMode);
        ItemDescriptor d{};
        ItemSlot<ItemKey::kVrmCoreVoltage>->Describe(&d);
        // The minimum is a negative number in 24-bit two's complement: 0x1000000 - 635 = 0xFFFD85.
        EXPECT_EQ(d.minimum & 0xFFFFFF, 0xFFFD85u) << "-635 mV";
        EXPECT_EQ(d.count, 255u);
        EXPECT_EQ(d.defaultValue, 127u);
        struct Read {
            uint8_t code;
            uint32_t index;
        };
        // The code is a signed byte added to the centre, 127: 0xFB is -5, giving 122. 0x80 would
        // be -128, one below the lowest index, and reads as the centre rather than as index 0. The
        // reading comes from register 7 alone, the only one changed here.
        for (const Read &r :
             {Read{0x05, 132}, Read{0xFB, 122}, Read{0x80, 127}, Read{0x81, 0}, Read{0x7F, 254}}) {
            SetReg(board, 0x20, 7, r.code);
            EXPECT_EQ(HostGet<ItemKey::kVrmCoreVoltage>().value, r.index) << int(r.code);
        }
        struct Set {
            uint32_t index;
            uint8_t offset;
        };
        // The way back subtracts the centre: 120 - 127 = -7, which is 0xF9. Index 0 becomes -127,
        // 0x81, so a set in range never produces 0x80. The same byte goes to all four offset
        // registers.
        for (const Set &s : {Set{120, 0xF9}, Set{127, 0x00}, Set{254, 0x7F}, Set{0, 0x81}}) {
            Bus(board).Log().Clear();
            EXPECT_EQ(HostSet<ItemKey::kVrmCoreVoltage>(s.index, OPERATION_APPLY).result, ITEM_RESULT_OK);
            const std::vector<Written> expected = {{0x40, 0x1D, 0x00},  {0x40, 0x1E, 0x20},
                                                   {0x40, 7, s.offset}, {0x40, 8, s.offset},
                                                   {0x40, 9, s.offset}, {0x40, 10, s.offset}};
            EXPECT_EQ(Writes(board), expected) << s.index;
        }
        ExpectBoardClean(board);
    });
}

TEST(VrmVoltage, StoreAloneOutOfRangeAndAMissingRegulator)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        Bus(board).Log().Clear();
        // A store without apply succeeds but has no effect at all: no bus traffic and no variable
        // request. The refused sets that follow must leave the same silence; 221 is the first
        // index past the VID range.
        EXPECT_EQ(HostSet<ItemKey::kVrmCoreVoltage>(100, OPERATION_STORE).result, ITEM_RESULT_OK);
        EXPECT_EQ(HostSet<ItemKey::kVrmGraphicsVoltage>(221, OPERATION_APPLY).result, ITEM_RESULT_FAILED);
        EXPECT_EQ(HostSet<ItemKey::kVrmCoreVoltage>(0xFFFFFFFF, OPERATION_APPLY).result, ITEM_RESULT_FAILED);
        EXPECT_TRUE(Bus(board).Log().Records().empty());
        EXPECT_TRUE(MailboxRequests(board).empty()) << "the field is never written";
        ExpectBoardClean(board);
    });
    InFreshProcess([] {
        // Without the regulator the mode reads 0 (offset operation, centred
        // on 127), and a get whose register cannot be read fails.
        sim::Board &board = LoadModuleOn(R"("smbus": {"devices": [{"address": "0x20", "present": false}]})");
        EXPECT_EQ(HostDescribe<ItemKey::kVrmCoreVoltage>().defaultValue, 127u);
        const ItemStatus got = HostGet<ItemKey::kVrmCoreVoltage>(9);
        EXPECT_EQ(got.result, ITEM_RESULT_FAILED);
        EXPECT_EQ(got.value, 9u);
        // The mode register's read fails: the set stops there and fails.
        Bus(board).Log().Clear();
        EXPECT_EQ(HostSet<ItemKey::kVrmCoreVoltage>(120, OPERATION_APPLY).result, ITEM_RESULT_FAILED);
        // The read of mode register 1 was attempted once and appears in the log although nothing
        // answered, and no write followed it.
        EXPECT_EQ(ReadAddresses(board, 0x1D), std::vector<uint8_t>{0x20});
        EXPECT_TRUE(Writes(board).empty());
        ExpectBoardClean(board);
    });
}

// The transactions of a set in either mode: mode 1 read (1) and write (2),
// mode 2 read (3) and write (4). A mode that could not be switched stops the
// set before any VID or offset byte, which would mean another voltage in
// the mode left behind (VID 171 read as an offset is index 116 for 100).
TEST(VrmVoltage, AModeRegisterThatCannotBeSwitchedFailsTheSetBeforeTheVoltage)
{
    struct Case {
        const char *profile;
        uint32_t index;
    };
    const Case modes[] = {{"", 100}, {kOffsetMode, 120}};
    for (const Case &mode : modes) {
        // The number picks which transaction after the injection fails, so the loop breaks each of
        // the four mode transfers in turn, for both operations.
        for (uint32_t failing = 1; failing <= 4; ++failing) {
            InFreshProcess([&mode, failing] {
                sim::Board &board = LoadModuleOn(mode.profile);
                // Taken before the set, since the register's starting value depends on the board
                // profile.
                const uint8_t vidBefore = uint8_t(Reg(board, 0x20, 0x14));
                Bus(board).Log().Clear();
                Bus(board).InjectFault(sim::SmbusFault::kFailed, failing);
                EXPECT_EQ(HostSet<ItemKey::kVrmCoreVoltage>(mode.index, OPERATION_APPLY).result,
                          ITEM_RESULT_FAILED)
                    << failing;
                // A write that failed may itself be in the log, so mode registers are allowed
                // here; any other command would mean that a voltage byte was sent.
                for (const Written &w : Writes(board))
                    EXPECT_TRUE(w.command == 0x1D || w.command == 0x1E) << "only mode registers: " << failing;
                EXPECT_EQ(Reg(board, 0x20, 0x14), vidBefore) << failing;
                // The early exit must also give the controller back, or later users of the bus
                // would find it still claimed.
                EXPECT_FALSE(Bus(board).CallerOwnsInUse());
                ExpectBoardClean(board);
            });
        }
    }
}

// VID operation is bit 4 of mode register 1; bit 6 means nothing to it.
TEST(VrmVoltage, TheModeIsBit4OfModeRegister1)
{
    struct Case {
        const char *profile;
        uint32_t count;
    };
    // The descriptor's count tells which operation was chosen: 221 values for VID, 255 for offset.
    // Setting bit 6 alone must still give 255.
    const Case cases[] = {
        {R"("smbus": {"devices": [{"address": "0x20", "registers": {"0x1D": "0x10"}}]})", 221},
        {R"("smbus": {"devices": [{"address": "0x20", "registers": {"0x1D": "0x40"}}]})", 255},
    };
    for (const Case &c : cases) {
        InFreshProcess([&c] {
            LoadModuleOn(c.profile);
            ItemDescriptor d{};
            ItemSlot<ItemKey::kVrmCoreVoltage>->Describe(&d);
            EXPECT_EQ(d.count, c.count) << c.profile;
        });
    }
}

TEST(VrmVoltage, GraphicsVoltageIsNotOfferedWithoutIntelGraphics)
{
    InFreshProcess([] {
        LoadModuleOn(R"("pci": {"graphics": null})");
        EXPECT_FALSE(IsRegisteredWithHost(0x03020061));
        // The second identifier must still be there, which shows that the module loaded and that
        // leaving out the graphics item did not take the others with it.
        EXPECT_TRUE(IsRegisteredWithHost(0x03020027));
    });
}

// Bit 7 is the sign and the low seven bits the size of the step from the centre, 11. This is not
// two's complement: 0x83 is -3 and reads as 8, where the regulator's offset registers would take
// the same byte as -125.
TEST(MiscVoltage, SignedMagnitudeStepsFromTheCentre)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        struct Read {
            uint8_t code;
            uint32_t index;
        };
        // 0x80 is a minus zero and reads as the centre. 0x8F would be 11 - 15 = -4 and stops at 0.
        // Upwards there is no such stop: 0x7F reads as 138, although the highest index a set
        // accepts is 100.
        for (const Read &r : {Read{0x83, 8}, Read{0x00, 11}, Read{0x80, 11}, Read{0x05, 16}, Read{0x8F, 0},
                              Read{0x7F, 138}}) {
            SetReg(board, 0x10, 3, r.code);
            const ItemStatus got = HostGet<ItemKey::kMemoryControllerRail>();
            EXPECT_EQ(got.result, ITEM_RESULT_OK);
            EXPECT_EQ(got.value, r.index) << int(r.code);
        }
        struct Set {
            uint32_t index;
            uint8_t code;
        };
        // Index 9 is two below the centre, sign bit plus 2, so 0x82; index 100 is 89 above it,
        // 0x59. The centre itself is written as 0x00, never as 0x80.
        for (const Set &s : {Set{14, 0x03}, Set{9, 0x82}, Set{11, 0x00}, Set{0, 0x8B}, Set{100, 0x59}}) {
            Bus(board).Log().Clear();
            EXPECT_EQ(HostSet<ItemKey::kMemoryControllerRail>(s.index, OPERATION_APPLY).result,
                      ITEM_RESULT_OK);
            EXPECT_EQ(Writes(board), (std::vector<Written>{{0x20, 3, s.code}})) << s.index;
        }
        ExpectBoardClean(board);
    });
}

// Every rail is set two steps above its own centre, so the data byte must be 2 throughout. A wrong
// centre shows in that byte, a wrong regulator or register in the other two fields.
TEST(MiscVoltage, EachRailReachesItsRegulatorAndRegister)
{
    struct Rail {
        // Pointers to the per-item HostSet instances let one loop drive items whose keys are
        // template arguments.
        ItemStatus (*set)(uint32_t, uint32_t);
        uint8_t addressByte;
        uint8_t reg;
        uint32_t centre;
    };
    const Rail rails[] = {
        {HostSet<ItemKey::kMemoryControllerRail>, 0x20, 3, 11},
        {HostSet<ItemKey::kCpuInputVoltage>, 0x20, 1, 30},
        {HostSet<ItemKey::kCpu1p8SmallRail>, 0x2A, 1, 30},
        {HostSet<ItemKey::kPllTerminationVoltage>, 0x20, 2, 25},
        {HostSet<ItemKey::kPchCoreVoltage>, 0x2A, 2, 12},
        {HostSet<ItemKey::kPch1p05PrimaryVoltage>, 0x2A, 3, 25},
    };
    InFreshProcess([&rails] {
        sim::Board &board = LoadModuleOn();
        for (const Rail &r : rails) {
            Bus(board).Log().Clear();
            EXPECT_EQ(r.set(r.centre + 2, OPERATION_APPLY).result, ITEM_RESULT_OK);
            EXPECT_EQ(Writes(board), (std::vector<Written>{{r.addressByte, r.reg, 2}}));
        }
        ExpectBoardClean(board);
    });
}

TEST(MiscVoltage, StoringSetsWriteIndexPlusOneAndOutOfRangeIsRefused)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        Bus(board).Log().Clear();
        EXPECT_EQ(HostSet<ItemKey::kMemoryControllerRail>(14, OPERATION_STORE).result, ITEM_RESULT_OK);
        // The variable holds index + 1 in two bytes, so 14 is stored as 15.
        EXPECT_EQ(StoredField(board, u"VARSTORE_OCMR_SETTINGS_NAME", 401, 2), 15u);
        EXPECT_TRUE(Bus(board).Starts().empty()) << "storing alone touches no regulator";
        ClearMailboxRequests(board);
        // 101 is the first index past the range. 0x100 would become 0 if it were cut to a byte
        // before the check. Both operations are requested, so a refusal has to come ahead of the
        // store as well as the bus write.
        for (uint32_t value : {101u, 0x100u, 0xFFFFFFFFu}) {
            EXPECT_EQ(
                HostSet<ItemKey::kMemoryControllerRail>(value, OPERATION_STORE | OPERATION_APPLY).result,
                ITEM_RESULT_FAILED)
                << value;
        }
        EXPECT_TRUE(Bus(board).Starts().empty());
        EXPECT_TRUE(MailboxRequests(board).empty());
        ExpectBoardClean(board);
    });
}

TEST(GpioVoltage, TwoPadsSelectTheRail)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        auto &gpio = board.Get<sim::PchGpio>();
        EXPECT_EQ(HostSet<ItemKey::kPch1p8PrimaryVoltage>(2, OPERATION_APPLY).result, ITEM_RESULT_OK);
        // Pad 0x08110015 an input (TX disabled), pad 0x080E0007 an output driven high.
        EXPECT_EQ(gpio.Dw0(0x69, 0x850) & 0x301, 0x100u);
        EXPECT_EQ(gpio.Dw0(0x6A, 0x7F0) & 0x301, 0x201u);
        EXPECT_EQ(HostGet<ItemKey::kPch1p8PrimaryVoltage>().value, 2u);
        EXPECT_EQ(HostSet<ItemKey::kPch1p8PrimaryVoltage>(3, OPERATION_APPLY).result, ITEM_RESULT_OK);
        EXPECT_EQ(HostGet<ItemKey::kPch1p8PrimaryVoltage>().value, 3u);
        // The pads encode four states, so 4 is the first bad index. The get after it still finds
        // 3, which means that neither pad was moved before the refusal.
        EXPECT_EQ(HostSet<ItemKey::kPch1p8PrimaryVoltage>(4, OPERATION_APPLY).result, ITEM_RESULT_FAILED);
        EXPECT_EQ(HostGet<ItemKey::kPch1p8PrimaryVoltage>().value, 3u);
        EXPECT_EQ(HostSet<ItemKey::kPch1p8PrimaryVoltage>(1, OPERATION_STORE).result, ITEM_RESULT_OK);
        // Stored as index + 1 here too: 1 becomes 2. The pads keep showing 3, because the get
        // reads the hardware and not the variable.
        EXPECT_EQ(StoredField(board, u"VARSTORE_OCMR_SETTINGS_NAME", 522, 2), 2u);
        EXPECT_EQ(HostGet<ItemKey::kPch1p8PrimaryVoltage>().value, 3u) << "storing alone drives no pad";
        ExpectBoardClean(board);
    });
}

// PMIC n answers at 0x48 + n. With number 0 absent, "the first" has to be found by probing; the
// different values in register 0x21 show which one a reading came from.
constexpr const char *kPmicsAt49And4B = R"("smbus": {"devices": [{"address": "0x48", "present": false},
    {"address": "0x49", "registers": {"0x29": "0x10", "0x21": "0x78"}},
    {"address": "0x4B", "registers": {"0x29": "0x20", "0x21": "0x10"}}]})";

TEST(Pmic, AllSelectedSetsWriteEveryPresentPmicAndGetsReadTheFirst)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn(kPmicsAt49And4B);
        EXPECT_EQ(HostGet<ItemKey::kPmicSelect>().value, 0xFFu);
        // The voltage index is in bits 7-1: 0x78 >> 1 is 60. The PMIC at 0x4B holds 0x10 and would
        // have given 8.
        EXPECT_EQ(HostGet<ItemKey::kDramVddVoltage>().value, 60u);
        EXPECT_EQ(ReadAddresses(board, 0x21), std::vector<uint8_t>{0x49});
        Bus(board).Log().Clear();
        EXPECT_EQ(HostSet<ItemKey::kDramVddVoltage>(0x41, OPERATION_APPLY).result, ITEM_RESULT_OK);
        // 0x41 << 1 is 0x82. The address bytes 0x92 and 0x96 are devices 0x49 and 0x4B; the absent
        // ones get no write.
        EXPECT_EQ(Writes(board), (std::vector<Written>{{0x92, 0x21, 0x82}, {0x96, 0x21, 0x82}}));

        // A selection lasts until the next one, so it governs both the set and the get below. An
        // ASSERT, because those checks mean nothing if PMIC 3 was not selected.
        ASSERT_EQ(HostSet<ItemKey::kPmicSelect>(3, 0).result, ITEM_RESULT_OK);
        Bus(board).Log().Clear();
        EXPECT_EQ(HostSet<ItemKey::kDramVddVoltage>(5, 0).result, ITEM_RESULT_OK);
        EXPECT_EQ(Writes(board), (std::vector<Written>{{0x96, 0x21, 0x0A}}));
        EXPECT_EQ(HostGet<ItemKey::kDramVddVoltage>().value, 5u);
        ExpectBoardClean(board);
    });
}

TEST(Pmic, SelectionsOtherThanTheFourPmicsOrAllAreRefused)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        // 4 is the first number past the PMICs. 0x48 + 0xD8 is 0x120, which cut to eight bits is
        // 0x20, the voltage regulator's address. 0x1FF ends in 0xFF and would pass for "all" if
        // only its low byte were compared.
        for (uint32_t s : {4u, 0xD8u, 0x1FFu, 0xFFFFFFFFu})
            EXPECT_EQ(HostSet<ItemKey::kPmicSelect>(s, 0).result, ITEM_RESULT_FAILED) << s;
        // A refused selection leaves the earlier one in force. The address check after it confirms
        // that the next set stays within 0x48 to 0x4B.
        EXPECT_EQ(HostGet<ItemKey::kPmicSelect>().value, 0xFFu);
        Bus(board).Log().Clear();
        EXPECT_EQ(HostSet<ItemKey::kDramVppVoltage>(1, 0).result, ITEM_RESULT_OK);
        for (const sim::SmbusRecord &r : Bus(board).Starts())
            EXPECT_TRUE((r.addressByte >> 1) >= 0x48 && (r.addressByte >> 1) <= 0x4B) << int(r.addressByte);
        ExpectBoardClean(board);
    });
}

TEST(Pmic, NoPmicPresentReadsAddress4CAndWritesNothing)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn(R"("smbus": {"devices": [{"address": "0x48", "present": false},
            {"address": "0x49", "present": false}]})");
        const ItemStatus got = HostGet<ItemKey::kDramVppVoltage>(9);
        EXPECT_EQ(got.result, ITEM_RESULT_FAILED) << "no PMIC answers at 0x4C";
        EXPECT_EQ(got.value, 9u);
        // The search runs through all four PMICs and ends one past the last, 0x48 + 4, and the get
        // then reads that address.
        EXPECT_EQ(ReadAddresses(board, 0x27), std::vector<uint8_t>{0x4C});
        Bus(board).Log().Clear();
        // With all PMICs selected and none present there is nothing to write and so nothing to
        // fail: the set answers OK where the get failed.
        EXPECT_EQ(HostSet<ItemKey::kDramVppVoltage>(3, 0).result, ITEM_RESULT_OK);
        EXPECT_TRUE(Writes(board).empty());
        ExpectBoardClean(board);
    });
}

// A register read the device does not answer fails the get; a write a
// selected PMIC does not take fails the set (the others are still written).
TEST(SmbusReadings, AReadOrWriteTheDeviceDidNotAnswerFails)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn();
        // Without a number the fault hits the next transaction, here the get's own register read.
        // Each fault is used up by one call, so the steps below inject a new one.
        Bus(board).InjectFault(sim::SmbusFault::kFailed);
        EXPECT_EQ(HostGet<ItemKey::kMemoryControllerRail>(9).result, ITEM_RESULT_FAILED);
        Bus(board).InjectFault(sim::SmbusFault::kFailed);
        EXPECT_EQ(HostGet<ItemKey::kVrmCoreVoltage>(9).result, ITEM_RESULT_FAILED);
        // All PMICs selected: PMIC 0's presence (1), then its register (2).
        Bus(board).InjectFault(sim::SmbusFault::kFailed, 2);
        EXPECT_EQ(HostGet<ItemKey::kDramVppVoltage>(9).result, ITEM_RESULT_FAILED);
        // PMIC 0's presence (1), its register's read (2) and write (3).
        Bus(board).InjectFault(sim::SmbusFault::kFailed, 3);
        EXPECT_EQ(HostSet<ItemKey::kDramVppVoltage>(3, 0).result, ITEM_RESULT_FAILED);
        ExpectBoardClean(board);
    });
}

// Each item owns a few bits of a register and must keep the rest. The starting bytes are chosen so
// that a change to neighbouring bits would show.
TEST(Pmic, FieldsOfEachItem)
{
    struct Field {
        const char *what;
        ItemStatus (*set)(uint32_t, uint32_t);
        ItemStatus (*get)(uint32_t);
        uint8_t reg;
        uint8_t before;
        uint32_t index;
        uint8_t after;
    };
    // VLDO index 2 goes into bits 7-6, so 0xFF becomes 0xBF. VDDQ index 127 is shifted left by one
    // and bit 0 stays: 0xFE + 0x01 = 0xFF. The VDDQ and VPP frequencies share register 0x2A, in
    // bits 5-4 and 1-0, so 0xF0 with VPP index 1 becomes 0xF1.
    const Field fields[] = {
        {"VLDO", HostSet<ItemKey::kSpdHubVldo>, HostGet<ItemKey::kSpdHubVldo>, 0x2B, 0xFF, 2, 0xBF},
        {"VDDIO", HostSet<ItemKey::kSpdHubVddio>, HostGet<ItemKey::kSpdHubVddio>, 0x2B, 0xFF, 1, 0xFB},
        {"VDDQ", HostSet<ItemKey::kDramVddqVoltage>, HostGet<ItemKey::kDramVddqVoltage>, 0x25, 0x01, 127,
         0xFF},
        {"VPP", HostSet<ItemKey::kDramVppVoltage>, HostGet<ItemKey::kDramVppVoltage>, 0x27, 0xFF, 0, 0x01},
        {"VDD frequency", HostSet<ItemKey::kDramVddFrequency>, HostGet<ItemKey::kDramVddFrequency>, 0x29,
         0xCF, 3, 0xFF},
        {"VDDQ frequency", HostSet<ItemKey::kDramVddqFrequency>, HostGet<ItemKey::kDramVddqFrequency>, 0x2A,
         0x00, 2, 0x20},
        {"VPP frequency", HostSet<ItemKey::kDramVppFrequency>, HostGet<ItemKey::kDramVppFrequency>, 0x2A,
         0xF0, 1, 0xF1},
    };
    for (const Field &f : fields) {
        InFreshProcess([&f] {
            // With 0x49 absent the PMIC at 0x48 is the one that is prepared, written and read
            // back.
            sim::Board &board =
                LoadModuleOn(R"("smbus": {"devices": [{"address": "0x49", "present": false}]})");
            SetReg(board, 0x48, f.reg, f.before);
            EXPECT_EQ(f.set(f.index, OPERATION_APPLY).result, ITEM_RESULT_OK) << f.what;
            EXPECT_EQ(Reg(board, 0x48, f.reg), f.after) << f.what;
            EXPECT_EQ(f.get(0).value, f.index) << f.what;
            ExpectBoardClean(board);
        });
    }
}

// The field is bits 7-2 and holds index + 1. Register 0x1C starts as 0x03, a field of 0, which has
// no index of its own and reads as 0 instead of wrapping below it.
TEST(Pmic, CurrentCapabilityWritesThreeRegistersAndFieldZeroReadsAsIndexZero)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn(R"("smbus": {"devices": [{"address": "0x49", "present": false}]})");
        SetReg(board, 0x48, 0x1C, 0x03);
        SetReg(board, 0x48, 0x1E, 0xFF);
        SetReg(board, 0x48, 0x1F, 0x00);
        EXPECT_EQ(HostGet<ItemKey::kDramCurrentCapability>().value, 0u);
        EXPECT_EQ(HostSet<ItemKey::kDramCurrentCapability>(4, 0).result, ITEM_RESULT_OK);
        // Index 4 is field 5, and 5 << 2 is 0x14. The low two bits of each register survive, hence
        // 0x17 from 0x03 and 0xFF but 0x14 from 0x00.
        EXPECT_EQ(Reg(board, 0x48, 0x1C), 0x17u);
        EXPECT_EQ(Reg(board, 0x48, 0x1E), 0x17u);
        EXPECT_EQ(Reg(board, 0x48, 0x1F), 0x14u);
        EXPECT_EQ(HostGet<ItemKey::kDramCurrentCapability>().value, 4u);
        // Index 63 would need field 64, which does not fit in six bits. Index 62 is field 63, or
        // 0xFC, and with the two kept bits 0xFF.
        EXPECT_EQ(HostSet<ItemKey::kDramCurrentCapability>(63, 0).result, ITEM_RESULT_FAILED);
        EXPECT_EQ(HostSet<ItemKey::kDramCurrentCapability>(62, 0).result, ITEM_RESULT_OK);
        EXPECT_EQ(Reg(board, 0x48, 0x1C), 0xFFu);
        ExpectBoardClean(board);
    });
}

TEST(Pmic, DramSupplyStepFollowsTheStepSelectSubItem)
{
    for (uint32_t select : {1u, 2u}) {
        // The stored step selection has to be in place when the module loads, so each value gets
        // its own process.
        InFreshProcess([select] {
            LoadModuleOn(R"("variables": [{"name": "VARSTORE_OCMR_SETTINGS_NAME",
                "guid": "A3A3B874-7636-4182-BA1E-F52C584494E3", "size": 1536,
                "fields": [{"offset": 413, "label": "step", "value": )" +
                         std::to_string(select) + "}]}]");
            for (C_ITEM *item : {ItemSlot<ItemKey::kDramVddVoltage>, ItemSlot<ItemKey::kDramVddqVoltage>}) {
                ItemDescriptor d{};
                item->Describe(&d);
                EXPECT_EQ(d.minimum & 0xFFFFFF, 800u);
                // Only the step follows the selection; minimum and count stay. The same index
                // therefore means another voltage: 100 is 1300 mV at step 5 and 1800 mV at step
                // 10.
                EXPECT_EQ(d.step, select == 2 ? 10u : 5u) << select;
                EXPECT_EQ(d.count, 128u);
            }
        });
    }
}

TEST(Pmic, DoesPmicExistFillsAFourByteBlock)
{
    InFreshProcess([] {
        sim::Board &board = LoadModuleOn(kPmicsAt49And4B);
        // The 0xEE filler differs from both answers, 0 and 1, so a byte that was not written can
        // be told apart. The result holds one byte per PMIC in address order, here 0x49 and 0x4B
        // present.
        std::vector<uint8_t> block(4, 0xEE);
        ItemStatus got = HostGetBlock<ItemKey::kDoesPmicExist>(block);
        EXPECT_EQ(got.result, ITEM_RESULT_OK);
        EXPECT_EQ(got.value, 0xFFu);
        EXPECT_EQ(block, (std::vector<uint8_t>{0, 1, 0, 1}));
        std::vector<uint8_t> small(3, 0xEE);
        // A short block still answers OK, so the result alone does not tell the caller that the
        // block was filled.
        EXPECT_EQ(HostGetBlock<ItemKey::kDoesPmicExist>(small).result, ITEM_RESULT_OK);
        EXPECT_EQ(small, (std::vector<uint8_t>(3, 0xEE))) << "a block shorter than four is left alone";
        // No block at all.
        EXPECT_EQ(HostGet<ItemKey::kDoesPmicExist>().result, ITEM_RESULT_OK);
        ExpectBoardClean(board);
    });
}

} // namespace
