/*
 * Drives the SMI command port 0xB2 and the status port 0xB3 through the port calls and follows a
 * value to the handler registered for it. A write to 0xB2 runs the handler before the call returns
 * and adds a record to the dispatcher's log, whether or not a handler was found. The tests then
 * compare the handler's view, the log and what the ports read back.
 */
#include <cstdint>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"
#include "sim/devices/smi/smi_dispatcher.h"

namespace {

using ::testing::ElementsAre;
using SmiDispatcherTest = BoardTest;

TEST_F(SmiDispatcherTest, HandlersRunByValueAndSeeTheRegisterImageWhenThereIsOne)
{
    auto &smi = TheBoard().Get<sim::SmiDispatcher>();
    std::vector<sim::SmiContext> seen;
    smi.Register(0xEF, "variable service", [&](const sim::SmiContext &context) { seen.push_back(context); });

    SetPortVal(0xB2, 0xEF, 1);
    const HwaccRegisterImage image{{0x11, 0x22, 0x33, 0x44, 0x7A001000, 0x66, 0x77}};
    // The same command, now with a register image; the plain write before it must leave the
    // handler's registers empty.
    SetPortValReg(0xB2, 0xEF, 1, image);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].command, 0xEF);
    EXPECT_FALSE(seen[0].registers);
    ASSERT_TRUE(seen[1].registers);
    EXPECT_EQ(seen[1].registers->word[4], 0x7A001000u);

    ASSERT_EQ(smi.Log().Records().size(), 2u);
    EXPECT_EQ(smi.Log().Records()[1].handler, "variable service");
    EXPECT_TRUE(smi.Log().Records()[1].registers);

    std::uint32_t value = 0;
    GetPortVal(0xB2, &value, 1);
    EXPECT_EQ(value, 0xEFu) << "the command port reads back the last value";
}

TEST_F(SmiDispatcherTest, UnknownValuesAreRecordedAndAreErrorsInStrictMode)
{
    SetPortVal(0xB2, 0x5A, 1);
    const auto &log = TheBoard().Get<sim::SmiDispatcher>().Log().Records();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].command, 0x5A);
    EXPECT_EQ(log[0].handler, "");
    EXPECT_THAT(TheBoard().TakeErrors(), ElementsAre("SMI 0x5A has no handler"));
}

TEST_F(SmiDispatcherTest, StatusByteIsScratchAndDoesNotRaiseAnSmi)
{
    SetPortVal(0xB3, 0x42, 1);
    std::uint32_t value = 0;
    GetPortVal(0xB3, &value, 1);
    EXPECT_EQ(value, 0x42u);
    EXPECT_TRUE(TheBoard().Get<sim::SmiDispatcher>().Log().Records().empty());
    // A word write sets the status byte first, then raises the SMI.
    std::uint8_t statusSeen = 0;
    TheBoard().Get<sim::SmiDispatcher>().Register(0x90, "probe", [&](const sim::SmiContext &) {
        std::uint32_t status = 0;
        GetPortVal(0xB3, &status, 1);
        statusSeen = static_cast<std::uint8_t>(status);
    });
    // Little-endian: the low byte 0x90 goes to 0xB2 and the high byte 0x77 to 0xB3. If the command
    // byte went first, the handler would still read the 0x42 written above.
    SetPortVal(0xB2, 0x7790, 2);
    EXPECT_EQ(statusSeen, 0x77);
}

} // namespace
