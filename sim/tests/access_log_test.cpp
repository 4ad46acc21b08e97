/*
 * Drives the simulated board through the hardware-access calls and compares what its log kept with
 * records built by hand. The fixture resets the board first, so an expected list holds just the
 * accesses its own test made. A test that needs its own device attaches it before the first
 * access, because a port no device claims counts as a board error and fails the test at teardown.
 * Progress callbacks are checked in the board's list, at the receiver and in the log.
 */
#include <cstdint>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "sim/devices/latch/latch_device.h"
#include "include/hwacc.h"

namespace {

using sim::AccessKind;
using sim::AccessRecord;
using ::testing::ElementsAre;
using AccessLogTest = BoardTest;

TEST_F(AccessLogTest, MixedSequenceIsRecordedInOrderWithWhatWasReadAndWritten)
{
    auto sio = std::make_shared<sim::LatchDevice>();
    // Preloading 0xD4 gives the later read of 0x2F a known value to look for in the log.
    sio->Set(0x2F, 0xD4);
    TheBoard().Ports().Attach(0x2E, 0x2F, sio);

    SetPortVal(0x2E, 0x20, 1);
    std::uint32_t value = 0;
    GetPortVal(0x2F, &value, 1);
    std::uint32_t msr[2] = {};
    Hwacc_ReadMSR(0xCE, msr);
    uintptr_t handle = 0;
    void *bytes = MapPhysToLin(0xFEE00000, 0x40, &handle);
    UnmapPhysicalMemory(handle, bytes);
    std::uint32_t regs[4];
    Hwacc_Cpuid(6, 0, regs);
    // Low word first: {5, 6} is 6 << 32 | 5, logged as 0x600000005.
    std::uint32_t newMsr[2] = {5, 6};
    Hwacc_WriteMSR(0x1A2, newMsr);

    // The handle and the CPUID words are known only once the calls have run, so these records are
    // built afterwards. The unmap call passes no address or length, yet its record must carry both
    // from the mapping.
    AccessRecord map = AccessRecord::Of(AccessKind::kMap, 0xFEE00000, 0, handle, 0x40);
    AccessRecord unmap = AccessRecord::Of(AccessKind::kUnmap, 0xFEE00000, 0, handle, 0x40);
    AccessRecord cpuid = AccessRecord::Of(AccessKind::kCpuid, 6, 0);
    std::copy(std::begin(regs), std::end(regs), cpuid.words.begin());
    EXPECT_THAT(TheBoard().Log().Records(),
                ElementsAre(sim::PortWrite(0x2E, 1, 0x20), sim::PortRead(0x2F, 1, 0xD4),
                            sim::MsrRead(0xCE, 0x0008080030002400ull), map, unmap, cpuid,
                            sim::MsrWrite(0x1A2, 0x600000005ull)));
    EXPECT_THAT(TheBoard().Log().Select({AccessKind::kMsrRead, AccessKind::kMsrWrite}),
                ElementsAre(sim::MsrRead(0xCE, 0x0008080030002400ull), sim::MsrWrite(0x1A2, 0x600000005ull)));
    EXPECT_THAT(TheBoard().Log().Port(0x2F), ElementsAre(sim::PortRead(0x2F, 1, 0xD4)));
}

TEST_F(AccessLogTest, RegisterImageWriteReachesTheDeviceAndTheLog)
{
    struct SmiPort : sim::PortDevice {
        HwaccRegisterImage seen{};
        std::uint32_t plainWrites = 0;
        std::uint32_t Read(std::uint32_t, std::uint32_t) override { return 0; }
        // Counts writes that arrive without registers; it must stay 0, which shows that the
        // register write took the other path alone.
        void Write(std::uint32_t, std::uint32_t, std::uint32_t) override { ++plainWrites; }
        void WriteWithRegisters(std::uint32_t, std::uint32_t, std::uint32_t,
                                const HwaccRegisterImage &registers) override
        {
            seen = registers;
        }
    };
    auto smi = std::make_shared<SmiPort>();
    TheBoard().Ports().Attach(0xB2, 0xB3, smi);
    HwaccRegisterImage image = {{0xAAAA0001, 2, 3, 4, 5, 6, 0xFFFF0007}};
    SetPortValReg(0xB2, 0xE3, 1, image);
    EXPECT_EQ(smi->seen.word[0], 0xAAAA0001u);
    EXPECT_EQ(smi->seen.word[6], 0xFFFF0007u);
    EXPECT_EQ(smi->plainWrites, 0u);

    AccessRecord expected = AccessRecord::Of(AccessKind::kPortWriteRegisters, 0xB2, 1, 0xE3);
    std::copy(std::begin(image.word), std::end(image.word), expected.words.begin());
    EXPECT_THAT(TheBoard().Log().Records(), ElementsAre(expected));
}

TEST_F(AccessLogTest, ProgressRecordsAreKeptInOrderAndHandedToTheReceiver)
{
    std::vector<std::pair<uintptr_t, std::uint32_t>> received;
    TheBoard().SetProgressReceiver([&](uintptr_t callback, const HwaccProgressRecord &record) {
        received.emplace_back(callback, record.offset);
    });
    SEG32_CALLBACK(0x401000, HwaccProgressRecord{0x1000, 0, 0x10000, 0xAB, 2});
    SEG32_CALLBACK(0x401000, HwaccProgressRecord{0x1000, 0x10000, 0x10000, 0xCD, 3});
    ASSERT_EQ(TheBoard().Progress().size(), 2u);
    EXPECT_EQ(TheBoard().Progress()[1].record.checksum, 0xCDu);
    EXPECT_EQ(TheBoard().Progress()[1].record.operation, 3);
    EXPECT_THAT(received, ElementsAre(std::make_pair(uintptr_t{0x401000}, 0u),
                                      std::make_pair(uintptr_t{0x401000}, 0x10000u)));
    // The operation is the fifth field of the progress record, hence index 4; the first callback
    // passed 2.
    EXPECT_EQ(TheBoard().Log().Records()[0].words[4], 2u) << "the operation code is logged";
}

TEST_F(AccessLogTest, SwitchedOffLogRecordsNothingAndClearEmptiesIt)
{
    SetPortVal(0x80, 1, 1);
    TheBoard().Log().SetEnabled(false);
    SetPortVal(0x80, 2, 1);
    TheBoard().Log().SetEnabled(true);
    SetPortVal(0x80, 3, 1);
    // SetPortVal takes the value before the width, PortWrite after it: SetPortVal(0x80, 3, 1)
    // matches PortWrite(0x80, 1, 3). The write of 2 is dropped, not held back until the log is on
    // again.
    EXPECT_THAT(TheBoard().Log().Records(),
                ElementsAre(sim::PortWrite(0x80, 1, 1), sim::PortWrite(0x80, 1, 3)));
    TheBoard().Log().Clear();
    EXPECT_TRUE(TheBoard().Log().Records().empty());
}

} // namespace
