/*
 * Exercises the PM1 status and enable registers and the SMI enable register through port reads and
 * writes, then compares the result with the device's own state and log. Status and enable share
 * one dword, status in the low half. Status bits clear when written as 1, while enable bits simply
 * store. Writing the release bit of SMI enable sets the global-lock status bit, and counts an ACPI
 * interrupt only if the matching enable bit is on. That enable bit can also arrive later in
 * virtual time, which the tests advance with Sleep.
 */
#include <cstdint>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"
#include "include/kernel32.h"
#include "sim/devices/pm1/pm1_event_block.h"

namespace {

using ::testing::ElementsAre;

// Cuts the value to the bytes asked for: size 1 gives the mask 0xFF, size 2 gives 0xFFFF. Size 4
// skips the mask because shifting a 32-bit value by 32 is undefined.
std::uint32_t In(std::uint32_t port, std::uint32_t size)
{
    std::uint32_t value = 0;
    GetPortVal(port, &value, size);
    return size == 4 ? value : value & ((1u << (8 * size)) - 1);
}

class Pm1EventBlockTest : public BoardTest {
protected:
    sim::Pm1EventBlock &Pm1() { return TheBoard().Get<sim::Pm1EventBlock>(); }
    void Configure(const std::string &pm1)
    {
        TheBoard().Configure(sim::ParseProfile(R"({ "extends": "default", "pm1": )" + pm1 + " }"));
    }
};

TEST_F(Pm1EventBlockTest, DwordReadGivesStatusLowAndEnableHigh)
{
    Configure(R"({ "status": "0x8001", "enable": "0x0100" })");
    // The profile's enable is 0x0100, and the global-lock bit 0x20 is added to it, giving 0x0120
    // in the high half. Bit 5 of enable is bit 21 of the dword.
    EXPECT_EQ(In(0x1800, 4), 0x01208001u) << "the default board sets the global-lock enable bit (bit 21)";
    EXPECT_EQ(In(0x1800, 2), 0x8001u);
    EXPECT_EQ(In(0x1802, 2), 0x0120u);
    EXPECT_EQ(In(0x1803, 1), 0x01u);
    EXPECT_EQ(In(0x1830, 4), 0x00000023u) << "SMI enable";
}

struct RegisterWrite {
    // Becomes the test's name, so it must be unique and hold only characters that GoogleTest
    // accepts there.
    const char *name;
    std::uint32_t port, size, value;
    std::uint16_t status, enable; // afterwards, from status 0x8121 and enable 0x0120
};

class Pm1WriteTest : public Pm1EventBlockTest, public ::testing::WithParamInterface<RegisterWrite> {};

TEST_P(Pm1WriteTest, StatusBitsWrittenOneClearAndEnableStores)
{
    Configure(R"({ "status": "0x8121", "enable": "0x0100" })");
    SetPortVal(GetParam().port, GetParam().value, GetParam().size);
    EXPECT_EQ(Pm1().Status(), GetParam().status);
    EXPECT_EQ(Pm1().Enable(), GetParam().enable);
}

// A narrow write touches only its own bytes. Writing 0x81 to port 0x1801 clears bits 15 and 8,
// taking 0x8121 to 0x0021. Writing back the 0x21 that was read clears both low bits, leaving
// 0x8100, and so loses events the writer did not mean to acknowledge.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pm1WriteTest,
    ::testing::Values(
        RegisterWrite{"StatusByteClearsOnlyItsOnes", 0x1800, 1, 0x20, 0x8101, 0x0120},
        RegisterWrite{"StatusZeroChangesNothing", 0x1800, 1, 0x00, 0x8121, 0x0120},
        RegisterWrite{"StatusHighByte", 0x1801, 1, 0x81, 0x0021, 0x0120},
        RegisterWrite{"ReadModifyWriteOfTheStatusClearsEverySetBit", 0x1800, 1, 0x21 | 0x20, 0x8100, 0x0120},
        RegisterWrite{"EnableLowByte", 0x1802, 1, 0x00, 0x8121, 0x0100},
        RegisterWrite{"EnableWord", 0x1802, 2, 0x0321, 0x8121, 0x0321},
        RegisterWrite{"DwordCoversBoth", 0x1800, 4, 0x00000001u | 0x0004u << 16, 0x8120, 0x0004}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(Pm1EventBlockTest, BiosReleaseSetsTheLockStatusAndRaisesTheAcpiInterruptWhenEnabled)
{
    // Read-modify-write of the SMI enable byte, as a releasing firmware does.
    SetPortVal(0x1830, In(0x1830, 1) | 0x80, 1);
    EXPECT_EQ(Pm1().SmiEnable(), 0x23u) << "the release bit reads 0";
    EXPECT_EQ(Pm1().Status() & 0x20, 0x20);
    EXPECT_EQ(Pm1().AcpiInterrupts(), 1u);
    const auto &log = Pm1().Log().Records();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].reg, sim::Pm1Register::kSmiEnable);
    // The log keeps the value as written, 0x23 | 0x80 = 0xA3, although the release bit never shows
    // in the register.
    EXPECT_EQ(log[0].value, 0xA3u);
    EXPECT_EQ(log[0].before, 0x23u);
    EXPECT_TRUE(log[0].biosRelease);
    EXPECT_TRUE(log[0].acpiInterrupt);

    // With the enable bit off, the second release is still logged but adds no interrupt, so the
    // count stays at 1.
    Pm1().SetGlobalLockEnable(false);
    SetPortVal(0x1830, 0xA3, 1);
    EXPECT_EQ(Pm1().AcpiInterrupts(), 1u) << "masked while the global-lock enable bit is clear";
    EXPECT_FALSE(Pm1().Log().Records().back().acpiInterrupt);
}

TEST_F(Pm1EventBlockTest, GlobalLockEnableComesAfterTheGivenVirtualTime)
{
    Configure(R"({ "globalLockEnable": false, "globalLockEnableAfterMs": 200 })");
    EXPECT_EQ(In(0x1800, 4) & (1u << 21), 0u);
    // Stops one millisecond short, so the two reads pin the change to exactly 200 ms.
    Sleep(199);
    EXPECT_EQ(In(0x1800, 4) & (1u << 21), 0u);
    Sleep(1);
    EXPECT_EQ(In(0x1800, 4) & (1u << 21), 1u << 21);

    TheBoard().Configure(
        sim::ParseProfile(R"({ "extends": "default", "pm1": { "globalLockEnable": false } })"));
    Pm1().SetGlobalLockEnableAfter(5);
    Sleep(4);
    EXPECT_EQ(Pm1().Enable() & 0x20, 0);
    Sleep(1);
    EXPECT_EQ(Pm1().Enable() & 0x20, 0x20);
}

TEST_F(Pm1EventBlockTest, OnlyTheBlockAndTheSmiEnableRegisterAreDecoded)
{
    // Moves the block away from 0x1800. It covers four ports, 0x400 to 0x403, so both 0x404 and
    // the old 0x1800 are now unclaimed.
    Configure(R"({ "port": "0x400" })");
    EXPECT_EQ(In(0x400, 4) >> 16, 0x20u);
    In(0x404, 2);
    In(0x1800, 1);
    EXPECT_THAT(TheBoard().TakeErrors(), ElementsAre("GetPortVal of unclaimed port 0x404 (size 2)",
                                                     "GetPortVal of unclaimed port 0x1800 (size 1)"));
}

} // namespace
