// The Super I/O chip from the bus: configuration mode and its keys, global
// and per-device registers, GPIO pins, the banked hardware monitor, the
// sensor window, the watchdog in virtual time, and what its transaction
// log records.
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"
#include "sim/core/profile.h"
#include "sim/core/profile_reading.h"
#include "sim/devices/global_lock/global_lock_party.h"
#include "sim/devices/super_io/super_io_chip.h"
#include "sim/tests/temp_folder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

void Out(std::uint32_t port, std::uint8_t value)
{
    SetPortVal(port, value, 1);
}

// Starts value at zero and keeps only the low byte of the 32-bit result, so the tests can compare
// it directly with register bytes.
std::uint8_t In(std::uint32_t port)
{
    std::uint32_t value = 0;
    GetPortVal(port, &value, 1);
    return static_cast<std::uint8_t>(value);
}

// The caller is left in configuration mode and has to write 0xAA to 0x2E to leave it; WriteConfig
// and ReadConfig do so themselves.
void Enter()
{
    Out(0x2E, 0x87);
    Out(0x2E, 0x87);
}

// Runs a whole session: keys, device number through register 0x07, index, data, exit key. The
// device is selected afresh each time, so a call never depends on the one before. The log test
// expects exactly these seven accesses, so adding or reordering one here changes its expected
// list.
void WriteConfig(std::uint8_t device, std::uint8_t reg, std::uint8_t value)
{
    Enter();
    Out(0x2E, 0x07);
    Out(0x2F, device);
    Out(0x2E, reg);
    Out(0x2F, value);
    Out(0x2E, 0xAA);
}

std::uint8_t ReadConfig(std::uint8_t device, std::uint8_t reg)
{
    Enter();
    Out(0x2E, 0x07);
    Out(0x2F, device);
    Out(0x2E, reg);
    // The read has to come before the exit key: outside configuration mode the data port answers
    // 0xFF and raises a board error.
    const std::uint8_t value = In(0x2F);
    Out(0x2E, 0xAA);
    return value;
}

// Leaves the monitor index at 0x4E, so a caller must write its own index to 0x295 before it
// touches another register through 0x296.
void SelectBank(std::uint8_t bank)
{
    Out(0x295, 0x4E);
    Out(0x296, bank);
}

class SuperIoChipTest : public BoardTest {
protected:
    // Looks the chip up on each call, so no reference is held across the Configure calls that some
    // tests make.
    sim::SuperIoChip &Chip() { return TheBoard().Get<sim::SuperIoChip>(); }
};

TEST_F(SuperIoChipTest, ConfigurationModeNeedsTheKeyTwiceInARow)
{
    Out(0x2E, 0x87);
    Out(0x2E, 0x55); // breaks the sequence
    // The earlier 0x87 no longer counts after the 0x55, so this is the first key of a new pair and
    // the mode is still off.
    Out(0x2E, 0x87);
    EXPECT_FALSE(Chip().InConfigMode());
    Out(0x2E, 0x87);
    EXPECT_TRUE(Chip().InConfigMode());
    Out(0x2E, 0xAA);
    EXPECT_FALSE(Chip().InConfigMode());
}

TEST_F(SuperIoChipTest, DataPortOutsideConfigurationModeDoesNothingAndIsAnError)
{
    // Taken straight from the chip object, not through the ports, because a port read in this
    // state is itself one of the errors counted below.
    const std::uint8_t before = Chip().Register(0x0D, 0xE1);
    Out(0x2E, 0xE1);
    Out(0x2F, 0x5A);
    EXPECT_EQ(In(0x2F), 0xFF);
    EXPECT_EQ(Chip().Register(0x0D, 0xE1), before);
    // The index write to 0x2E is not an error by itself; only the two accesses to 0x2F are
    // counted.
    EXPECT_EQ(TheBoard().TakeErrors().size(), 2u) << "the write and the read";
}

TEST_F(SuperIoChipTest, DeviceRegistersAreSeparateAndGlobalOnesShared)
{
    WriteConfig(0x0D, 0xE1, 0x12);
    WriteConfig(0x08, 0xE2, 0x34);
    // Written with device 0x0D selected and read back with 0x07 selected, which works only if the
    // register does not depend on the selection.
    WriteConfig(0x0D, 0x2C, 0x00);
    EXPECT_EQ(ReadConfig(0x0D, 0xE1), 0x12);
    EXPECT_EQ(ReadConfig(0x08, 0xE2), 0x34);
    EXPECT_EQ(ReadConfig(0x07, 0x2C), 0x00) << "0x20-0x2F belong to the chip, not a device";
    EXPECT_EQ(ReadConfig(0x09, 0x07), 0x09) << "register 0x07 reads the selected device";
}

TEST_F(SuperIoChipTest, GpioDataReadsPinLevelsForInputsAndTheLatchForOutputs)
{
    // Group 7 (device 0x07, direction 0xE0, data 0xE1): bit 1 output, others inputs.
    WriteConfig(0x07, 0xE0, 0xFD);
    // The direction byte 0xFD is 1111 1101 and a set bit means input, so bit 1 alone is an output;
    // 0x02 then sets the latch of that output high.
    WriteConfig(0x07, 0xE1, 0x02);
    // Pins are numbered group times ten plus bit, so 73 is bit 3 of group 7.
    Chip().SetPinLevel(73, true);
    // Bit 3 (0x08) comes from the pin level and bit 1 (0x02) from the latch, which gives 0x0A; the
    // remaining inputs read low.
    EXPECT_EQ(ReadConfig(0x07, 0xE1), 0x0A);
    EXPECT_EQ(Chip().PinOutput(71), true);
    EXPECT_EQ(Chip().PinIsInput(71), false);
    EXPECT_EQ(Chip().PinIsInput(79), std::nullopt) << "bit 9 has no pin";
}

TEST_F(SuperIoChipTest, BankRegisterKeepsItsHighBitsAndSelectsTheBank)
{
    // The low four bits select the bank, here 1, while the register keeps the whole byte 0xA1.
    SelectBank(0xA1);
    Out(0x295, 0x1F);
    Out(0x296, 0x77);
    EXPECT_EQ(Chip().Monitor(1, 0x1F), 0x77);
    EXPECT_EQ(Chip().BankRegister(), 0xA1);
    SelectBank(0x0C);
    Out(0x295, 0x4E);
    EXPECT_EQ(In(0x296), 0x0C) << "the bank register is the same in every bank";
    Out(0x295, 0x1F);
    EXPECT_EQ(In(0x296), 0x00) << "bank 12 has its own register 0x1F";
}

// One reading and the window bytes it has to produce. The length of bytes also decides how many
// consecutive registers the test reads: two for a fan count, one for the others.
struct WindowCase {
    sim::SensorKind kind;
    std::uint8_t reg;
    double reading;
    std::vector<std::uint8_t> bytes; // from reg on
};

TEST_F(SuperIoChipTest, SensorWindowEncodesTheReadings)
{
    // Temperatures are one signed byte: -63 becomes 256 - 63 = 193 = 0xC1, and 300 is held at 127.
    // Fan counts take 16 bits, high byte first, and stop at 0xFFFF. Voltages are divided by the
    // step of their register: 1000 / 8 = 125, and 3300 / 16 = 206.25 is stored as 206. 5000 mV is
    // more than 255 steps of either size, so it reads 0xFF.
    const WindowCase cases[] = {
        {sim::SensorKind::kTemperature, 0x71, 45, {45}},
        {sim::SensorKind::kTemperature, 0x71, -63, {0xC1}},
        {sim::SensorKind::kTemperature, 0x71, 300, {0x7F}},
        {sim::SensorKind::kFan, 0x3C, 0x1234, {0x12, 0x34}},
        {sim::SensorKind::kFan, 0x3C, 70000, {0xFF, 0xFF}},
        {sim::SensorKind::kVoltage, 0x04, 1000, {125}}, // 8 mV steps
        {sim::SensorKind::kVoltage, 0x03, 3300, {206}}, // 16 mV steps
        {sim::SensorKind::kVoltage, 0x0A, 5000, {0xFF}},
    };
    for (const WindowCase &c : cases) {
        Chip().SetReading(c.reg, c.reading);
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            bytes.push_back(In(0xA00 + c.reg + static_cast<std::uint32_t>(i)));
        EXPECT_EQ(bytes, c.bytes) << "register " << int(c.reg) << " reading " << c.reading;
    }
}

TEST_F(SuperIoChipTest, ReadingsFollowVirtualTimeAndCanChangeBetweenTheTwoFanBytes)
{
    const std::uint64_t start = TheBoard().Clock().Now();
    // Anchored at the current virtual time, the ramp gains 1000 counts in 1000 ms; after 200 ms it
    // stands at 1000 + 200 = 1200.
    Chip().SetReading(0x3C, sim::Signal::Ramp(1000, 2000, start, 1000));
    TheBoard().Clock().Advance(200);
    EXPECT_EQ((In(0xA3C) << 8 | In(0xA3D)), 1200);
    Chip().SetReading(0x3C, 0x01FF);
    // Reading register 0x3C triggers the change, so the high byte comes from 0x01FF and the low
    // byte from 0x0200. A caller joining them gets 0x0100, which was never a reading.
    Chip().ChangeReadingAfterRead(0x3C, 0x3C, 0x0200);
    EXPECT_EQ(In(0xA3C), 0x01);
    EXPECT_EQ(In(0xA3D), 0x00) << "the low byte of the new count";
}

TEST_F(SuperIoChipTest, SensorWindowIsReadOnly)
{
    Out(0xA71, 0);
    EXPECT_EQ(TheBoard().TakeErrors().size(), 1u);
}

TEST_F(SuperIoChipTest, WatchdogCountsDownInVirtualTimeAndFires)
{
    WriteConfig(0x0D, 0xF0, 0x08); // seconds
    WriteConfig(0x08, 0xF9, 3);
    // Bit 4 of register 0x30 starts the countdown; the unit and the count are already in place by
    // then.
    WriteConfig(0x08, 0x30, 0x10);
    // Two whole seconds have passed, so 3 - 2 = 1 is left. The next 600 ms bring the total to 3100
    // ms, past the end of the third second.
    TheBoard().Clock().Advance(2500);
    EXPECT_EQ(Chip().Register(0x08, 0xF9), 1);
    EXPECT_EQ(Chip().WatchdogFirings(), 0u);
    TheBoard().Clock().Advance(600);
    EXPECT_EQ(Chip().WatchdogFirings(), 1u);
    // The clock does not advance between the reload and the disabling write, so the count is still
    // 2 when it is frozen. Ten more seconds would use it up if it were running.
    WriteConfig(0x08, 0xF9, 2);
    WriteConfig(0x08, 0x30, 0x00); // disabled: the count stays
    TheBoard().Clock().Advance(10000);
    EXPECT_EQ(Chip().Register(0x08, 0xF9), 2);
    EXPECT_EQ(Chip().WatchdogFirings(), 1u);
}

TEST_F(SuperIoChipTest, WatchdogWithoutTheSecondsBitCountsMinutes)
{
    WriteConfig(0x08, 0xF9, 1);
    WriteConfig(0x08, 0x30, 0x10);
    // One count lasts 60000 ms: nothing may happen at 59000, and the last 1000 ms reach the limit
    // exactly.
    TheBoard().Clock().Advance(59000);
    EXPECT_EQ(Chip().WatchdogFirings(), 0u);
    TheBoard().Clock().Advance(1000);
    EXPECT_EQ(Chip().WatchdogFirings(), 1u);
}

TEST_F(SuperIoChipTest, LogRecordsEveryAccessAndTheLockAndBracketAtEachWrite)
{
    // Drops earlier records, since the expected list below has to match from the first entry.
    Chip().Log().Clear();
    // Register 0x28 holds 0x10 before this write and 0x00 after it. This write therefore still
    // records the fan control bit as set, and the later bank write records it as clear.
    WriteConfig(0x07, 0x28, 0x00);
    auto &party = TheBoard().Get<sim::GlobalLockParty>();
    // The product's lock: the owned bit set by someone other than the party.
    std::uint32_t *word = nullptr;
    std::uintptr_t handle = 0;
    word = static_cast<std::uint32_t *>(MapPhysToLin(party.Address(), 4, &handle));
    *word = sim::GlobalLockParty::kOwned;
    // The bank selection is the only chip access made while the lock word is set, so of the
    // register writes only the last may report the lock as held.
    SelectBank(1);
    *word = 0;
    // The word is cleared through this mapping, so the clearing has to come before the unmapping.
    UnmapPhysicalMemory(handle, word);

    std::vector<std::string> events;
    for (const sim::SioRecord &r : Chip().Log().Records())
        events.push_back(std::string(sim::SioEventName(r.event)));
    // The first seven events come from WriteConfig and the last two from SelectBank.
    EXPECT_THAT(events, ElementsAre("entry key", "entry key", "index", "select device", "index", "write",
                                    "exit key", "monitor index", "bank write"));
    const std::vector<sim::SioRecord> writes = Chip().RegisterWrites();
    // Selecting the device counts as a register write, so index 0 is that selection, 1 is register
    // 0x28 and 2 is the bank write. Keys and index writes are left out.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[1].reg, 0x28);
    EXPECT_EQ(writes[1].before, 0x10);
    EXPECT_TRUE(writes[1].fanControlBit) << "the state before the write";
    EXPECT_FALSE(writes[1].lockHeld);
    EXPECT_TRUE(writes[2].lockHeld);
    EXPECT_FALSE(writes[2].fanControlBit);
}

TEST_F(SuperIoChipTest, WithAStateFolderTheRegistersOutliveTheBoard)
{
    TempFolder folder;
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    WriteConfig(0x0D, 0xE1, 0x5A);
    SelectBank(9);
    Out(0x295, 0x1D);
    Out(0x296, 0x2B);
    // Configuring again with the same folder plays the part of a restart; the values checked next
    // can only have come from the folder.
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    EXPECT_EQ(Chip().Register(0x0D, 0xE1), 0x5A);
    EXPECT_EQ(Chip().Monitor(9, 0x1D), 0x2B);
    EXPECT_EQ(Chip().Bank(), 9);
    TheBoard().Configure(sim::DefaultProfile());
    EXPECT_EQ(Chip().Register(0x0D, 0xE1), 0x00) << "without the folder: the profile's";
}

TEST_F(SuperIoChipTest, ProfileSetsRegistersPinsAndSensorsAndRefusesBadEntries)
{
    // Numbers may be given as JSON numbers or as hex strings; device 13 is 0x0D. The temperature
    // -5 reads back as 256 - 5 = 251 = 0xFB.
    TheBoard().Configure(sim::ParseProfile(R"({ "extends": "default", "superIo": {
        "registers": [ { "device": 13, "register": "0xE1", "value": "0x1B" } ],
        "monitor": [ { "bank": 12, "register": "0x2F", "value": 40 } ],
        "pins": [ { "pin": 44, "level": true } ],
        "sensors": [ { "kind": "temperature", "register": "0x71", "value": -5 },
                     { "kind": "fan", "register": "0x3C", "value": { "ramp": { "from": 0, "to": 6000,
                       "durationMs": 60000 } } } ] } })"));
    EXPECT_EQ(Chip().Register(0x0D, 0xE1), 0x1B);
    EXPECT_EQ(Chip().Monitor(12, 0x2F), 40);
    EXPECT_TRUE(Chip().PinLevel(44));
    EXPECT_EQ(Chip().WindowByte(0x71), 0xFB);
    EXPECT_EQ(Chip().WindowByte(0x3A), 980 >> 8) << "the default board's other sensors stay";
    // Half of the 60000 ms ramp, so the fan count is 3000 and its high byte is 11.
    TheBoard().Clock().Advance(30000);
    EXPECT_EQ(Chip().WindowByte(0x3C), 3000 >> 8) << "a ramp";
    // The entries are a pin whose bit digit is 8, a bank one above the last (15), text in place of
    // a reading, an unknown sensor kind and a temperature of 200. SetReading clamps a temperature
    // that is too high, whereas a profile containing one is refused.
    const char *bad[] = {
        R"("pins": [ { "pin": 58, "level": true } ])",
        R"("monitor": [ { "bank": 16, "register": 0, "value": 0 } ])",
        R"("sensors": [ { "kind": "fan", "register": 1, "value": "x" } ])",
        R"("sensors": [ { "kind": "pressure", "register": 1, "value": 1 } ])",
        R"("sensors": [ { "kind": "temperature", "register": 1, "value": 200 } ])",
    };
    for (const char *section : bad) {
        // Wraps each fragment in the same otherwise valid profile, so only the fragment can cause
        // the exception.
        const std::string profile = std::string(R"({ "extends": "default", "superIo": { )") + section + " } }";
        EXPECT_THROW(sim::ParseProfile(profile), sim::ProfileError) << section;
    }
}

} // namespace
