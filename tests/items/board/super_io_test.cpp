// Super I/O access as the chip sees it: every configuration operation is
// whole cycles from the entry keys to the exit key, read-modify-writes
// write the index once, and every banked access selects its bank first.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chips/super_io.h"
#include "chips/super_io_hwm.h"
#include "sim/devices/super_io/super_io_chip.h"
#include "tests/support/board_scenario.h"

namespace {

// One chip access: its meaning and the byte.
struct Step {
    sim::SioEvent event;
    uint8_t value;
    bool operator==(const Step &) const = default;
};

// GoogleTest finds this overload through the namespace of Step, so a failed comparison of two step
// lists prints event names and hex bytes instead of raw object memory.
void PrintTo(const Step &s, std::ostream *out)
{
    *out << sim::SioEventName(s.event) << " 0x" << std::hex << int(s.value);
}

// Only event and value are copied out of a record, so the step lists say nothing about the lock or
// the fan control bit; the bracket test below reads those from the records themselves.
std::vector<Step> Steps(sim::SuperIoChip &chip)
{
    std::vector<Step> steps;
    for (const sim::SioRecord &r : chip.Log().Records())
        steps.push_back({r.event, r.value});
    return steps;
}

using E = sim::SioEvent;
const Step kKey{E::kKey, 0x87};
const Step kExit{E::kExit, 0xAA};
const Step kIndex07{E::kIndex, 0x07};

// The opening of a cycle on device d with register r.
std::vector<Step> Open(uint8_t device, uint8_t reg)
{
    // Open(0x0D, 0xE1) gives key, key, index 0x07, select 0x0D, index 0xE1. The caller appends the
    // data accesses and kExit, so a list without kExit describes a cycle left open.
    return {kKey, kKey, kIndex07, {E::kSelect, device}, {E::kIndex, reg}};
}

std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The cases share one chip and run in table order, so a row may rely on what an earlier one left
// behind. The two banked rows expect to read 0x8C because the bank row before them wrote it;
// reordering them changes the expected bytes.
struct AccessCase {
    const char *what;
    std::function<void()> run;
    std::vector<Step> steps;
};

TEST(SuperIoAccess, EachOperationIsWholeCyclesOnTheChip)
{
    sim::Board &board = StartBoard();
    auto &chip = board.Get<sim::SuperIoChip>();
    chip.SetRegister(0x0D, 0xE1, 0x21);
    chip.SetRegister(0x08, 0x30, 0x02);
    // The bank sits in the low four bits. Selecting 0x1C keeps 0x80 from 0x85 and takes 0x0C from
    // the request, giving 0x8C; bank 1 afterwards gives 0x81.
    chip.SetMonitor(0, 0x4E, 0x85); // bank 5, high bits 0x80
    chip.SetMonitor(0x0C, 0x2F, 0x33);
    const AccessCase cases[] = {
        {"read", [] { EXPECT_EQ(ReadSioReg(0x0D, 0xE1), 0x21); },
         Join({Open(0x0D, 0xE1), {{E::kRead, 0x21}, kExit}})},
        {"write", [] { WriteSioReg(0x08, 0xF9, 0x1E); },
         Join({Open(0x08, 0xF9), {{E::kWrite, 0x1E}, kExit}})},
        {"set bits", [] { SetSioRegBits(0x0D, 0xE1, 0x10); },
         Join({Open(0x0D, 0xE1), {{E::kRead, 0x21}, {E::kWrite, 0x31}, kExit}})},
        {"clear bits", [] { ClearSioRegBits(0x0D, 0xE1, 0x01); },
         Join({Open(0x0D, 0xE1), {{E::kRead, 0x21}, {E::kWrite, 0x20}, kExit}})},
        {"bit 2 := 1, two cycles", [] { WriteSioRegBit(0x0D, 0xE1, 2, 1); },
         Join({Open(0x0D, 0xE1), {{E::kRead, 0x21}, kExit}, Open(0x0D, 0xE1), {{E::kWrite, 0x25}, kExit}})},
        {"bit already set is written", [] { WriteSioRegBit(0x0D, 0xE1, 0, 1); },
         Join({Open(0x0D, 0xE1), {{E::kRead, 0x21}, kExit}, Open(0x0D, 0xE1), {{E::kWrite, 0x21}, kExit}})},
        {"bit 8 writes back unchanged", [] { WriteSioRegBit(0x0D, 0xE1, 8, 1); },
         Join({Open(0x0D, 0xE1), {{E::kRead, 0x21}, kExit}, Open(0x0D, 0xE1), {{E::kWrite, 0x21}, kExit}})},
        {"enable device", [] { EnableSioDevice(0x08, 0x10); },
         Join({Open(0x08, 0x30), {{E::kRead, 0x02}, kExit}, Open(0x08, 0x30), {{E::kWrite, 0x12}, kExit}})},
        {"bank above 15 keeps the high bits",
         [] { SelectHwmBank(0x1C); },
         {{E::kMonitorIndex, 0x4E}, {E::kBankRead, 0x85}, {E::kMonitorIndex, 0x4E}, {E::kBankWrite, 0x8C}}},
        {"banked read",
         [] { EXPECT_EQ(ReadHwmReg(0x0C, 0x2F), 0x33); },
         {{E::kMonitorIndex, 0x4E},
          {E::kBankRead, 0x8C},
          {E::kMonitorIndex, 0x4E},
          {E::kBankWrite, 0x8C},
          {E::kMonitorIndex, 0x2F},
          {E::kMonitorRead, 0x33}}},
        {"banked write",
         [] { WriteHwmReg(1, 0x1F, 0x07); },
         {{E::kMonitorIndex, 0x4E},
          {E::kBankRead, 0x8C},
          {E::kMonitorIndex, 0x4E},
          {E::kBankWrite, 0x81},
          {E::kMonitorIndex, 0x1F},
          {E::kMonitorWrite, 0x07}}},
    };
    for (const AccessCase &c : cases) {
        // The bit cases change this register (0x21 becomes 0x31, 0x20 or 0x25), so it goes back to
        // 0x21 before each run. Clearing the log after that leaves just the steps of the operation
        // under test.
        chip.SetRegister(0x0D, 0xE1, 0x21);
        chip.Log().Clear();
        c.run();
        EXPECT_EQ(Steps(chip), c.steps) << c.what;
        EXPECT_FALSE(chip.InConfigMode()) << c.what;
    }
    // The log shows what was sent; these two reads show that the bytes also landed in the intended
    // device and bank.
    EXPECT_EQ(chip.Register(0x08, 0xF9), 0x1E);
    EXPECT_EQ(chip.Monitor(1, 0x1F), 0x07);
    ExpectBoardClean(board);
}

TEST(SuperIoAccess, FanControlBracketClearsTheBitForItsLifeAndSetsItOnTheWayOut)
{
    sim::Board &board = StartBoard();
    auto &chip = board.Get<sim::SuperIoChip>();
    // The bracket takes the lock holder as proof of ownership, so the holder is declared first and
    // outlives it.
    const GlobalLockHolder lock;
    ASSERT_TRUE(lock.Owned());
    {
        // The inner scope ends the bracket's life while the lock is still held, which lets the
        // check after it see bit 0x10 set again.
        const FanControlBracket bracket(lock);
        EXPECT_EQ(chip.Register(0x07, 0x28) & 0x10, 0);
        WriteHwmReg(8, 0x00, 0x2B);
    }
    EXPECT_EQ(chip.Register(0x07, 0x28) & 0x10, 0x10);
    const std::vector<sim::SioRecord> writes = chip.RegisterWrites();
    std::vector<std::string> seen;
    for (const sim::SioRecord &w : writes) {
        // Selecting bank 8 is recorded as kBankWrite, so the filter leaves the single data write.
        // Its record carries the state of the bit and the lock at that moment, which a look at the
        // registers afterwards could not show.
        if (w.event == E::kMonitorWrite)
            seen.push_back(std::string("unit write, bit ") + (w.fanControlBit ? "set" : "clear") +
                           (w.lockHeld ? ", locked" : ", unlocked"));
    }
    EXPECT_EQ(seen, std::vector<std::string>{"unit write, bit clear, locked"});
}

} // namespace
