// Chip sequences against a recording I/O object, without a board: the
// accesses in order, and how a chip answers what the hardware reported.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chips/oc_mailbox.h"
#include "chips/registers.h"
#include "chips/smbus_controller.h"
#include "chips/super_io.h"
#include "chips/tests/recording_io.h"
#include "tests/support/board_scenario.h"

namespace {

constexpr uint16_t kBase = 0xEFA0;

IoAccess In(uint32_t port, uint64_t value)
{
    return {IoAccess::kPortIn, port, value};
}

IoAccess Out(uint32_t port, uint64_t value)
{
    return {IoAccess::kPortOut, port, value};
}

TEST(SmbusSequence, ByteReadClaimsRunsFinishesAndReleases)
{
    RecordingIo io;
    io.Answer(kBase, {0x00, 0x00, 0x42});
    io.Answer(kBase + 5, {0x5A});
    uint8_t byte = 0;
    uint32_t received = 0;
    EXPECT_EQ(
        SmbusController(kBase, io).Transaction(0x91, 0x29, smbus::kByteData, false, 1, &byte, &received),
        kStatusSuccess);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(received, 1u);
    const std::vector<IoAccess> expected = {
        In(kBase, 0x00),      In(kBase, 0x00),      Out(kBase, 0xBF),     Out(kBase + 3, 0x29),
        Out(kBase + 4, 0x91), Out(kBase + 2, 0x08), Out(kBase + 2, 0x48), In(0xED, 0),
        In(kBase, 0x42),      In(kBase + 5, 0x5A),  In(kBase, 0x42),      Out(kBase, 0xBF),
        In(kBase + 0x0D, 0),  Out(kBase + 0x0D, 0), Out(kBase, 0x40),
    };
    EXPECT_EQ(io.Accesses(), expected);
}

TEST(SmbusSequence, AnErrorBitFailsTheTransferAndTheControllerIsStillReleased)
{
    RecordingIo io;
    io.Answer(kBase, {0x00, 0x00, 0x44}); // device error
    uint8_t byte = 0xEE;
    uint32_t received = 0;
    EXPECT_EQ(
        SmbusController(kBase, io).Transaction(0x91, 0x29, smbus::kByteData, false, 1, &byte, &received),
        kStatusDeviceError);
    EXPECT_EQ(byte, 0xEE) << "nothing delivered";
    EXPECT_EQ(io.Accesses().back(), Out(kBase, 0x40));
}

// Byte done shows for the first byte of a block read and never again: the
// wait for the second ends after its bound with a kill, and the controller
// is released.
TEST(SmbusSequence, AByteDoneThatNeverShowsEndsInAKill)
{
    RecordingIo io;
    io.Answer(kBase, {0x00, 0x00, 0x80, 0x80, 0x00});
    io.Answer(kBase + 5, {2});
    uint8_t buffer[2] = {};
    uint32_t received = 0;
    EXPECT_EQ(SmbusController(kBase, io).Transaction(0x61, 0x60, smbus::kBlock, false, 2, buffer, &received),
              kStatusDeviceError);
    EXPECT_EQ(received, 1u);
    const std::vector<IoAccess> &all = io.Accesses();
    size_t pacing = 0, kill = 0;
    for (size_t i = 0; i < all.size() && kill == 0; ++i) {
        if (all[i] == Out(0xED, 0x00))
            ++pacing;
        if (all[i] == Out(kBase + 2, 0x02))
            kill = i;
    }
    ASSERT_NE(kill, 0u) << "a kill";
    EXPECT_EQ(pacing, size_t(smbus::kByteDonePolls)) << "after the whole bound";
    EXPECT_EQ(all[kill - 1], Out(0xED, 0x00)) << "right after the byte-done wait, before the finish";
    EXPECT_EQ(all[kill + 1], Out(kBase + 2, 0x00));
    EXPECT_EQ(all.back(), Out(kBase, 0x40));
}

TEST(SuperIoSequence, AConfigurationCycleUpdatesBitsWithTheIndexWrittenOnce)
{
    RecordingIo io;
    io.Answer(0x2F, {0xA5});
    SioConfigCycle(0x0D, io).UpdateBits(0xE1, 0x18, 0x10);
    const std::vector<IoAccess> expected = {
        Out(0x2E, 0x87), Out(0x2E, 0x87), Out(0x2E, 0x07), Out(0x2F, 0x0D),
        Out(0x2E, 0xE1), In(0x2F, 0xA5),  Out(0x2F, 0xB5), Out(0x2E, 0xAA),
    };
    EXPECT_EQ(io.Accesses(), expected);
}

TEST(OcMailboxSequence, AnExchangeWritesOnceAndReadsBackTwice)
{
    StartBoard(); // the clock of the waits
    RecordingIo io;
    constexpr uint64_t kRun = uint64_t{1} << 63;
    io.Answer(0x150, {0, 0, 100000});
    const OcMailboxAnswer answer = ExchangeOcMailbox({OcCommand::kReadBaseClock}, 0, io);
    EXPECT_TRUE(answer.Succeeded());
    EXPECT_EQ(answer.data, 100000u);
    const std::vector<IoAccess> expected = {
        {IoAccess::kMsrRead, 0x150, 0},      {IoAccess::kMsrWrite, 0x150, kRun | uint64_t{0x22} << 32},
        {IoAccess::kMsrRead, 0x150, 0},      {IoAccess::kMsrRead, 0x150, 100000},
        {IoAccess::kMsrRead, 0x150, 100000},
    };
    EXPECT_EQ(io.Accesses(), expected);

    RecordingIo busy;
    busy.Answer(0x150, {kRun});
    EXPECT_EQ(ExchangeOcMailbox({OcCommand::kReadBaseClock}, 0, busy).status, kOcStatusTimeout);
    EXPECT_EQ(busy.Of(IoAccess::kMsrRead).size(), size_t(kOcMailboxPolls));
    EXPECT_TRUE(busy.Of(IoAccess::kMsrWrite).empty());
}

TEST(MemoryRegister, AFailedAccessLeavesTheOutputAndWritesNothing)
{
    RecordingIo io;
    io.FailMemory(0xFD6E0040);
    uint16_t word = 0x1234;
    EXPECT_EQ(MemoryRegister<uint16_t>{0xFD6E0040}.Read(&word, io), kStatusInvalidParameter);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(MemoryRegister<uint16_t>{0xFD6E0040}.Write(7, io), kStatusInvalidParameter);
    EXPECT_TRUE(io.Accesses().empty());
}

} // namespace
