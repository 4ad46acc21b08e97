// Super I/O pins and PCH pads on the simulated board: which registers a
// pin's configuration touches, the pad addresses and DW0 changes, the pad
// mode codes, and the refusal of pins and pads without a row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chips/pch_gpio.h"
#include "chips/super_io_gpio.h"
#include "sim/devices/pch_gpio/pch_gpio.h"
#include "sim/devices/super_io/super_io_chip.h"
#include "tests/support/board_scenario.h"

// A namespace of its own: its helpers' names meet other test files' in a
// unity build.
namespace gpio_test {

namespace {

struct RegisterWrite {
    uint8_t device;
    uint8_t reg;
    uint8_t value;
    bool operator==(const RegisterWrite &) const = default;
};

void PrintTo(const RegisterWrite &w, std::ostream *out)
{
    *out << std::hex << "device 0x" << int(w.device) << " register 0x" << int(w.reg) << " := 0x"
         << int(w.value);
}

std::vector<RegisterWrite> ConfigWrites(sim::SuperIoChip &chip)
{
    std::vector<RegisterWrite> writes;
    for (const sim::SioRecord &r : chip.RegisterWrites()) {
        // Keeps the configuration register writes and drops the other events, such as reads, so
        // the tables list changes only.
        if (r.event == sim::SioEvent::kWrite)
            writes.push_back({r.device, r.reg, r.value});
    }
    return writes;
}

// The tens of the pin number give the group and the units give the bit: 71 is bit 1 of group 7. An
// inOut of 1 means input and 0 means output; the level matters for outputs alone.
struct PinCase {
    uint8_t pin, inOut, level;
    std::vector<RegisterWrite> writes;
};

TEST(SuperIoGpio, ConfigurationWritesActivationDirectionAndDataOfThePinsGroup)
{
    sim::Board &board = StartBoard();
    auto &chip = board.Get<sim::SuperIoChip>();
    // Pin 71 clears bit 1 of the direction register (0xFF to 0xFD) and sets bit 1 of the data
    // register. Pin 52 is already an input, yet 0xFF is written again. Pin 3 clears bit 3 (0xFF to
    // 0xF7) and drives a low level. The value for register 0x30 belongs to the group, not the pin:
    // pins 71 and 3 both have 0x02 there.
    const PinCase cases[] = {
        // Group 7 (device 0x07, direction 0xE0 = 0xFF at start): an output driven high.
        {71, 0, 1, {{0x07, 0x30, 0x02}, {0x07, 0xE0, 0xFD}, {0x07, 0xE1, 0x02}}},
        // Group 5 (device 0x09): an input; the data register is not touched.
        {52, 1, 0, {{0x09, 0x30, 0x08}, {0x09, 0xF4, 0xFF}}},
        {3, 0, 0, {{0x08, 0x30, 0x02}, {0x08, 0xE0, 0xF7}, {0x08, 0xE1, 0x00}}},
    };
    // The cases share a board, which works because each pin lies in a different group and so
    // starts from an untouched direction register.
    for (const PinCase &c : cases) {
        chip.Log().Clear();
        OemLib::ConfigSioGpio(c.pin, c.inOut, c.level);
        EXPECT_EQ(ConfigWrites(chip), c.writes) << "pin " << int(c.pin);
    }
    // Asked of the simulated chip after all cases have run, so a later pin's configuration must
    // not have disturbed an earlier one.
    EXPECT_EQ(chip.PinIsInput(71), false);
    EXPECT_EQ(chip.PinOutput(71), true);
    EXPECT_EQ(chip.PinIsInput(52), true);
    ExpectBoardClean(board);
}

TEST(SuperIoGpio, LevelReadsThePinsDataBit)
{
    sim::Board &board = StartBoard();
    auto &chip = board.Get<sim::SuperIoChip>();
    chip.SetPinLevel(45, true);
    EXPECT_TRUE(OemLib::ReadSioGpioLevel(45));
    chip.SetPinLevel(45, false);
    EXPECT_FALSE(OemLib::ReadSioGpioLevel(45));
    // Pin 44 shares its group with pin 45 but is made an output, so its level comes from the data
    // bit just written and not from outside.
    OemLib::ConfigSioGpio(44, 0, 1);
    EXPECT_TRUE(OemLib::ReadSioGpioLevel(44)) << "an output reads its latch";
}

TEST(SuperIoGpio, PinsWithoutARowAreRefusedWithNoAccess)
{
    sim::Board &board = StartBoard();
    // Each pin breaks a limit: 8 and 79 have a units digit over 7, 100 has group 10 with a valid
    // digit, and 255 has group 25.
    for (const int pin : {8, 79, 100, 255}) {
        board.Log().Clear();
        board.Debug().Clear();
        OemLib::ConfigSioGpio(uint8_t(pin), 0, 1);
        // A refused pin reads the same as a low one; only the trace tells them apart.
        EXPECT_FALSE(OemLib::ReadSioGpioLevel(uint8_t(pin)));
        EXPECT_TRUE(board.Log().Records().empty()) << int(pin);
        const std::string refusal = "Pin Number over 7 or Pin Group over 9.\r\n";
        // The whole trace is compared, so the order counts: each call reports its arguments before
        // it refuses the pin.
        EXPECT_EQ(board.Debug().Texts(),
                  (std::vector<std::string>{
                      "OemLib::ConfigSioGpio, Pin = " + std::to_string(pin) + ", InOut = 0, Level = 1.\r\n",
                      refusal, "OemLib::ReadSioGpioLevel, Pin = " + std::to_string(pin) + ".\r\n", refusal}));
    }
}

TEST(PchGpio, PadAddressesComeFromTheGroupTableAndIgnoreTheUnusedBits)
{
    StartBoard();
    // Bits 23-16 are the group and bits 7-0 the pad, 16 bytes apart. Pad 0x10 of group 5 is at
    // offset 0x800, and the 0xFF in bits 15-8 of the next call changes nothing. In the last call,
    // pad 13 of group 0x13 adds 13 * 16 = 0xD0 to 0x920.
    EXPECT_EQ(PchGpioPadToMmioAddress(0x08050010), 0xE06D0800u);
    EXPECT_EQ(PchGpioPadToMmioAddress(0x0805FF10), 0xE06D0800u);
    EXPECT_EQ(PchGpioPadToMmioAddress(0x00000000), 0xE06E0700u);
    EXPECT_EQ(PchGpioPadToMmioAddress(0x00130000 | 13), 0xE0690920u + 13 * 16);
}

TEST(PchGpio, PadsWithoutARowAreRefusedAndNothingIsMapped)
{
    sim::Board &board = StartBoard();
    // The first two pads name groups past the table (0x14 and 0xFF). The other two name valid
    // groups but a pad too high: pad 8 of group 4 and pad 0x54 of group 12.
    for (const uint32_t pad : {0x00140000u, 0x00FF0001u, 0x00040008u, 0x000C0054u}) {
        board.Log().Clear();
        EXPECT_EQ(PchGpioPadToMmioAddress(pad), 0u) << std::hex << pad;
        // Both outputs start with values that a careless default would overwrite, so the checks
        // below can show they were left alone.
        bool high = true;
        uint8_t mode = 0xEE;
        EXPECT_EQ(PchGpioSetInput(pad), kStatusInvalidParameter);
        EXPECT_EQ(PchGpioSetOutput(pad, 1), kStatusInvalidParameter);
        EXPECT_EQ(PchGpioGetInputState(pad, &high), kStatusInvalidParameter);
        EXPECT_EQ(PchGpioGetPadMode(pad, &mode), kStatusInvalidParameter);
        EXPECT_TRUE(high);
        EXPECT_EQ(mode, 0xEE) << "no output";
        EXPECT_TRUE(board.Log().Records().empty()) << std::hex << pad;
    }
    // Pad 0x53 is accepted and 0x54 was refused above, which fixes the limit from both sides.
    EXPECT_NE(PchGpioPadToMmioAddress(0x000C0053), 0u) << "the last pad of group 12";
}

TEST(PchGpio, PadModeCodesFromDw0)
{
    sim::Board &board = StartBoard();
    auto &gpio = board.Get<sim::PchGpio>();
    // The code follows bits 8 and 9 of DW0. Bit 8 alone gives 0x01 whatever the input level in bit
    // 1. Bit 9 alone is an output and carries its level from bit 0, giving 0x10 or 0x11. Both bits
    // give 0x03 and neither gives 0x00, with bit 0 ignored.
    const struct {
        uint32_t dw0;
        uint8_t mode;
    } cases[] = {
        {0x00000100, 0x01}, {0x00000102, 0x01}, {0x00000200, 0x10}, {0x00000201, 0x11},
        {0x00000301, 0x03}, {0x00000300, 0x03}, {0x00000000, 0x00}, {0x00000001, 0x00},
    };
    for (const auto &c : cases) {
        // Offset 0x850 belongs to the pad read below: pad 0x15 lies five pads of 16 bytes after
        // pad 0x10 at 0x800.
        gpio.SetDw0(0x6D, 0x850, c.dw0);
        uint8_t mode = 0xEE;
        EXPECT_EQ(PchGpioGetPadMode(0x08050015, &mode), kStatusSuccess);
        EXPECT_EQ(mode, c.mode) << std::hex << c.dw0;
    }
    ExpectBoardClean(board);
}

TEST(PchGpio, InputAndOutputSettingChangeOnlyTheirDw0Bits)
{
    sim::Board &board = StartBoard();
    auto &gpio = board.Get<sim::PchGpio>();
    // The bits in 0x44000000 stand for settings that are not the functions' business and must
    // survive every step. Setting an output clears bit 8, sets bit 9 and puts the level in bit 0;
    // setting an input swaps bits 8 and 9 back.
    gpio.SetDw0(0x6D, 0x850, 0x44000100);
    EXPECT_EQ(PchGpioSetOutput(0x08050015, 1), kStatusSuccess);
    EXPECT_EQ(gpio.Dw0(0x6D, 0x850), 0x44000201u);
    EXPECT_EQ(PchGpioSetOutput(0x08050015, 0), kStatusSuccess);
    EXPECT_EQ(gpio.Dw0(0x6D, 0x850), 0x44000200u);
    EXPECT_EQ(PchGpioSetInput(0x08050015), kStatusSuccess);
    gpio.SetInput(0x6D, 0x850, true);
    EXPECT_EQ(gpio.Dw0(0x6D, 0x850), 0x44000102u) << "the input level shows once the buffer is on";
    bool high = false;
    EXPECT_EQ(PchGpioGetInputState(0x08050015, &high), kStatusSuccess);
    EXPECT_TRUE(high);
    EXPECT_EQ(gpio.Log().Records().size(), 4u) << "each byte write is its own mapping";
    ExpectBoardClean(board);
}

TEST(PchGpio, AFailedMappingIsNoReadingAndWritesNothing)
{
    sim::Board &board = StartBoard();
    auto &gpio = board.Get<sim::PchGpio>();
    // The real level is high, so a reading that got past the failed mapping would have something
    // to report.
    gpio.SetInput(0x6D, 0x800, true);
    // Covers the whole 64 KB that holds the pad, so the call fails wherever in it the mapping
    // would start.
    board.Faults().FailMappingRange(0xE06D0000, 0xE06DFFFF);
    bool high = false;
    uint8_t mode = 0xEE;
    EXPECT_EQ(PchGpioGetInputState(0x08050010, &high), kStatusInvalidParameter);
    EXPECT_EQ(PchGpioGetPadMode(0x08050010, &mode), kStatusInvalidParameter);
    EXPECT_EQ(mode, 0xEE);
    EXPECT_EQ(PchGpioSetOutput(0x08050010, 1), kStatusInvalidParameter);
    EXPECT_EQ(PchGpioSetInput(0x08050010), kStatusInvalidParameter);
    EXPECT_TRUE(gpio.Log().Records().empty());
    // Takes the board's errors out here in place of ExpectBoardClean, since this test provokes a
    // failure on purpose.
    board.TakeErrors();
}

} // namespace

} // namespace gpio_test
