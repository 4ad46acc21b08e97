// Group 0x04's fan control on the simulated board: the PWM/DC detection
// from the firmware settings and the low-speed switches' Super I/O bits,
// GPIO lines and sense lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/devices/mailbox/variable_mailbox.h"
#include "sim/devices/pch_gpio/pch_gpio.h"
#include "sim/devices/super_io/super_io_chip.h"
#include "tests/items/board/board_items.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

// The detect value is stored in ZentFanSetupFeatures at featureOffset, the control value in
// ZentBreezeSetupData at dataOffset. Across the fans tested the latter lies in steps of 0x1C.
struct ModeCase {
    ItemId id;
    uint32_t featureOffset, dataOffset;
    uint32_t detect, control;
    int32_t result;
    uint32_t value;
};

// A control of 1 or 2 decides alone; with 0 the detected mode decides, where 1 gives the lower
// answer and the other values tried give the higher one. Item 0x04060018 answers 0 or 1, the
// 0x0407 items 1 or 2: detect 1 with control 0 reads 0 on the first and 1 on the others. Control 3
// fails and leaves the 99 passed in.
TEST(FanModeDetect, ReportsTheModeFromTheControlSettingOrTheDetectedMode)
{
    const ModeCase cases[] = {
        {0x04060018, 0, 0x00, 1, 1, ITEM_RESULT_OK, 0},
        {0x04060018, 0, 0x00, 1, 2, ITEM_RESULT_OK, 1},
        {0x04060018, 0, 0x00, 1, 0, ITEM_RESULT_OK, 0},
        {0x04060018, 0, 0x00, 2, 0, ITEM_RESULT_OK, 1},
        {0x04060018, 0, 0x00, 0, 0, ITEM_RESULT_OK, 1},
        {0x04070078, 1, 0x1C, 2, 1, ITEM_RESULT_OK, 1},
        {0x04070078, 1, 0x1C, 1, 2, ITEM_RESULT_OK, 2},
        {0x04070078, 1, 0x1C, 1, 0, ITEM_RESULT_OK, 1},
        {0x04070068, 3, 0x38, 7, 0, ITEM_RESULT_OK, 2},
        {0x04070058, 4, 0x54, 1, 0, ITEM_RESULT_OK, 1},
        {0x04070048, 5, 0x70, 1, 2, ITEM_RESULT_OK, 2},
        // A control setting that names no mode.
        {0x04070048, 5, 0x70, 1, 3, ITEM_RESULT_FAILED, 99},
    };
    InFreshProcess([&cases] {
        sim::Board &board = LoadBoardItems();
        // All cases share one loaded module, so they also show that the settings are read at each
        // get and not kept from the load.
        for (const ModeCase &c : cases) {
            StoreField(board, u"ZentFanSetupFeatures", c.featureOffset, c.detect);
            StoreField(board, u"ZentBreezeSetupData", c.dataOffset, c.control);
            board.Get<sim::VariableMailbox>().Log().Clear();
            const ItemStatus got = GetItemOf(c.id, 99);
            EXPECT_EQ(got.result, c.result) << std::hex << c.id << " control " << c.control;
            EXPECT_EQ(got.value, c.value) << std::hex << c.id << " control " << c.control;
            const auto &requests = board.Get<sim::VariableMailbox>().Log().Records();
            // Fatal, as the two records are indexed next. Both settings are read in each case,
            // even where the control alone decides the answer.
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[0].name, u"ZentFanSetupFeatures");
            EXPECT_EQ(requests[0].offset, c.featureOffset);
            EXPECT_EQ(requests[1].name, u"ZentBreezeSetupData");
            EXPECT_EQ(requests[1].offset, c.dataOffset);
        }
        ExpectBoardClean(board);
    });
}

TEST(FanModeDetect, WithoutTheLockNothingIsRead)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        HoldLockForever(board);
        EXPECT_EQ(GetItemOf(0x04060018, 5).result, ITEM_RESULT_NOT_HANDLED);
        EXPECT_TRUE(board.Get<sim::VariableMailbox>().Log().Records().empty());
    });
}

// Gives capital digits without leading zeros, so 0x040D001D becomes 40D001D, the form searched for
// in the trace.
std::string Hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "%X", value); // as the trace formats %x
    return text;
}

struct SwitchCase {
    const char *what;
    ItemId id;
    uint8_t switchByte, modeByte;
    // Each switch has its own bit: CPU off clears bit 1 (0x0F to 0x0D), SYS off bit 0 (0x0E), AUX1
    // off bit 3 (0x07), and AUX2 on sets bit 4 (0x1F).
    uint8_t e1After; // device 0x0D register 0xE1, from 0x0F
    // Stands for bit 3 of register 0x2C, which goes from 0x08 to 0x00 when AUX1 is set, whether on
    // or off.
    bool aux1BitCleared;
    const char *modeTrace;                         // null: none
    std::vector<std::pair<uint8_t, bool>> outputs; // pins made outputs, with their levels
    std::vector<uint8_t> inputs;                   // pins made inputs
};

// Pins are driven only when the switch goes off, and then by the mode byte: 1 traces PWM, 0 traces
// DC, and 2 touches no pin although the switch bit is still cleared. A switch byte of 2 changes
// neither the bit nor a pin.
const SwitchCase kSwitchCases[] = {
    {"AUX1 on: the bit and register 0x2C bit 3, no pin", 0x040D006D, 1, 7, 0x0F, true, nullptr, {}, {}},
    {"CPU off, PWM", 0x040D001D, 0, 1, 0x0D, false, "PWM MODE\r\n", {{71, true}}, {3}},
    {"SYS off, DC", 0x040D007D, 0, 0, 0x0E, false, "DC Mode\r\n", {{50, false}, {52, false}}, {}},
    {"AUX2 on", 0x040D005D, 1, 0, 0x1F, false, nullptr, {}, {}},
    {"AUX1 off, DC", 0x040D006D, 0, 0, 0x07, true, "DC Mode\r\n", {{26, false}, {27, false}}, {}},
    {"CPU off, mode 2: no pin", 0x040D001D, 0, 2, 0x0D, false, nullptr, {}, {}},
    {"CPU switch 2: nothing", 0x040D001D, 2, 1, 0x0F, false, nullptr, {}, {}},
};

TEST(FanLowSpeedSwitch, SetsTheSwitchBitAndDrivesTheModePins)
{
    for (const SwitchCase &c : kSwitchCases) {
        InFreshProcess([&c] {
            sim::Board &board = LoadBoardItems();
            auto &chip = Chip(board);
            // Bits 0 to 3 start set and bit 4 clear, so that the off cases and AUX2 on have a
            // visible effect.
            chip.SetRegister(0x0D, 0xE1, 0x0F);
            const uint8_t bytes[2] = {c.switchByte, c.modeByte};
            const ItemStatus got = SetItemWith(c.id, BlockRecord(bytes, 2));
            EXPECT_EQ(got.result, ITEM_RESULT_OK) << c.what;
            // The block passed in had a length of 2; the set replaces it with 18.
            EXPECT_EQ(got.length, 18u) << c.what;
            EXPECT_EQ(chip.Register(0x0D, 0xE1), c.e1After) << c.what;
            EXPECT_EQ(chip.Register(0x0D, 0x2C), c.aux1BitCleared ? 0x00 : 0x08) << c.what;
            for (const sim::SioRecord &w : chip.RegisterWrites())
                EXPECT_TRUE(w.lockHeld) << c.what << ": every write under the lock";
            for (const auto &[pin, level] : c.outputs) {
                EXPECT_EQ(chip.PinIsInput(pin), false) << c.what << " pin " << int(pin);
                EXPECT_EQ(chip.PinOutput(pin), level) << c.what << " pin " << int(pin);
            }
            for (const uint8_t pin : c.inputs)
                EXPECT_EQ(chip.PinIsInput(pin), true) << c.what << " pin " << int(pin);
            const bool pinsTouched = !c.outputs.empty() || !c.inputs.empty();
            bool gpioWrites = false;
            // The switch bits are in device 0x0D, so a write to another device counts as a pin
            // write. This catches pins that the case does not list.
            for (const sim::SioRecord &w : chip.RegisterWrites())
                gpioWrites |= w.event == sim::SioEvent::kWrite && w.device != 0x0D;
            EXPECT_EQ(gpioWrites, pinsTouched) << c.what;
            const std::string trace = board.Debug().Joined();
            EXPECT_NE(trace.find("Group04 EQ mode - SetItem 0x" + Hex(c.id) + ".\r\n"), std::string::npos)
                << trace;
            if (c.modeTrace) {
                EXPECT_NE(trace.find(c.modeTrace), std::string::npos) << c.what;
            }
            // Checks both directions: a case without a mode trace must have neither spelling. The
            // item's own trace line does not match, because its "mode" is in small letters and not
            // at the end of the line.
            EXPECT_EQ(trace.find("MODE\r\n") != std::string::npos ||
                          trace.find("Mode\r\n") != std::string::npos,
                      c.modeTrace != nullptr)
                << c.what;
            ExpectBoardClean(board);
        });
    }
}

TEST(FanLowSpeedSwitch, ABlockWithoutTheTwoBytesIsRefusedBeforeAnyAccess)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        const uint8_t bytes[2] = {1, 1};
        // A null block with a good length, then a good block that is one byte and two bytes short.
        for (const ItemStatus status :
             {BlockRecord(nullptr, 2), BlockRecord(bytes, 1), BlockRecord(bytes, 0)}) {
            // Cleared for each block, so that an access is tied to the one that caused it.
            board.Log().Clear();
            const ItemStatus got = SetItemWith(0x040D001D, status);
            EXPECT_EQ(got.result, ITEM_RESULT_FAILED);
            EXPECT_EQ(got.length, 18u) << "as after every set";
            EXPECT_TRUE(PortsTouched(board).empty());
        }
    });
}

TEST(FanLowSpeedSwitch, WithoutTheLockTheChipIsNotTouched)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        HoldLockForever(board);
        const uint8_t bytes[2] = {1, 0};
        EXPECT_EQ(SetItemWith(0x040D007D, BlockRecord(bytes, 2)).result, ITEM_RESULT_NOT_HANDLED);
        // The log is empty altogether, so the chip was not even read before the lock was refused.
        EXPECT_TRUE(Chip(board).Log().Records().empty());
    });
}

TEST(FanLowSpeedSwitch, GetReadsTheSenseLineWithoutTheLock)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        auto &gpio = board.Get<sim::PchGpio>();
        HoldLockForever(board);
        const struct {
            ItemId id;
            uint8_t portId;
            uint16_t offset;
        } sense[] = {{0x040D001D, 0x6D, 0x800},
                     {0x040D007D, 0x6B, 0x960},
                     {0x040D006D, 0x6D, 0xA10},
                     {0x040D005D, 0x6B, 0x920}};
        for (const auto &s : sense) {
            for (const bool high : {true, false}) {
                gpio.SetInput(s.portId, s.offset, high);
                board.Debug().Clear();
                const ItemStatus got = GetItemOf(s.id, 9);
                EXPECT_EQ(got.result, ITEM_RESULT_OK) << std::hex << s.id;
                EXPECT_EQ(got.value, high ? 1u : 0u) << std::hex << s.id;
                // Whole lines, not a concatenation: GCC 12 at -O2 takes the
                // inlined concatenation here for a copy out of bounds.
                const char *const line =
                    high ? "Mode 1 (PWM=1, DC=0).\r\n" : "Mode 0 (PWM=1, DC=0).\r\n";
                EXPECT_NE(board.Debug().Joined().find(line), std::string::npos);
            }
        }
    });
}

TEST(FanLowSpeedSwitch, ASensePadThatCannotBeReadFailsTheGet)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        board.Get<sim::PchGpio>().SetInput(0x6D, 0x800, true);
        board.Faults().FailMappingRange(0xE06D0800, 0xE06D0800);
        const ItemStatus got = GetItemOf(0x040D001D, 9);
        EXPECT_EQ(got.result, ITEM_RESULT_FAILED) << "not 0 (DC)";
        EXPECT_EQ(got.value, 9u);
        board.TakeErrors();
    });
}

} // namespace
