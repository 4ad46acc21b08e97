// The flash service driven from the caller's side: begin, erase, write and
// end of a flash sequence after a verified capsule, what reached the chip
// (its erase and write lists), and the errors the firmware reports.
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "sim/tests/firmware_requests.h"
#include "sim/core/profile.h"
#include "sim/devices/flash/flash_chip.h"
#include "sim/devices/flash_service/flash_service.h"
#include "sim/devices/secure_flash/secure_flash_service.h"
#include "capsule/capsule_format.h"
#include "sim/tests/temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::FlashRequestOutcome;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fr = firmware_requests;

// Command codes for the requests the tests send directly. Erase is 0x22 and write 0x23, as the
// table of refused blocks below uses them.
constexpr std::uint8_t kBegin = 0x20, kClearNvram = 0x21, kEnd = 0x24;

// Each byte is the seed plus 13 times its index, modulo 256: seed 1 gives 1, 14, 27. Blocks of two
// different seeds differ at every position, so one cannot pass for the other in a comparison.
Bytes Block(std::uint8_t seed, std::size_t size = 0x1000)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
    }
    return bytes;
}

class FlashServiceTest : public BoardTest {
protected:
    sim::FlashChip &Chip() { return TheBoard().Get<sim::FlashChip>(); }
    sim::FlashService &Service() { return TheBoard().Get<sim::FlashService>(); }
    // Returns a copy, so bytes taken before a request stay as they were when the chip changes.
    Bytes Flash(std::uint32_t offset, std::uint32_t length)
    {
        const auto bytes = Chip().Bytes(offset, length);
        return Bytes(bytes.begin(), bytes.end());
    }
    // Loads and verifies a capsule of the installed flash.
    void Authorise(std::uint8_t type = 4)
    {
        // Built once, on the first call in the process, from the flash as it stands then. Later
        // calls load the same bytes, even on a board whose flash has changed since.
        static const Bytes capsule = capsule::MakeCapsule(Chip().Bytes());
        // A failed assertion leaves only this helper, not the test that called it; the requests
        // after it would then be refused for want of a verification.
        ASSERT_EQ(fr::LoadCapsule(capsule), 385u);
        ASSERT_EQ(fr::Verify(type), 0);
    }
    // One entry for each request in the service's log, in order. Begin is logged too, so a
    // sequence's first erase is the second entry.
    std::vector<FlashRequestOutcome> Outcomes()
    {
        std::vector<FlashRequestOutcome> out;
        for (const auto &request : Service().Log().Records()) {
            out.push_back(request.outcome);
        }
        return out;
    }
};

TEST_F(FlashServiceTest, VerifiedSequenceErasesAndWritesBlocksAsNorFlash)
{
    Authorise();
    EXPECT_EQ(fr::FlashSmi(kBegin), 0xAA) << "begin leaves the command block as it was";
    const Bytes block = Block(1);
    EXPECT_EQ(fr::EraseBlock(0x1590000), 0);
    // Erased flash reads 0xFF, the only state from which a write can store any value.
    EXPECT_EQ(Flash(0x1590000, 0x1000), Bytes(0x1000, 0xFF));
    EXPECT_EQ(fr::WriteBlock(0x1590000, block), 0);
    EXPECT_EQ(fr::EraseBlock(0x864000), 0);
    EXPECT_EQ(fr::WriteBlock(0x864000, block, true), 0);
    // The erase starts on a block boundary and asks for half a block, yet the whole 0x1000 bytes
    // must read 0xFF below.
    EXPECT_EQ(fr::EraseBlock(0x17FF000, 0x800), 0) << "a short erase clears its whole block";
    EXPECT_EQ(fr::FlashSmi(kEnd), 0xAA);

    EXPECT_EQ(Flash(0x1590000, 0x1000), block);
    EXPECT_EQ(Flash(0x17FF000, 0x1000), Bytes(0x1000, 0xFF));
    // Listed in the order of the requests, not by address. The block at 0x17FF000 is missing from
    // the written list because it was only erased.
    EXPECT_THAT(Chip().Erased(), ElementsAre(0x1590000u, 0x864000u, 0x17FF000u));
    EXPECT_THAT(Chip().Written(), ElementsAre(0x1590000u, 0x864000u));
    const auto &log = Chip().Log().Records();
    // Three erases and two writes; begin and end do not reach the chip's log. The writes are
    // therefore entries 1 and 3.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_FALSE(log[1].merged);
    EXPECT_TRUE(log[3].merged) << "flagged 0x80000000 in the command block";
    EXPECT_EQ(log[3].unerased, 0u);
    // The service logs begin as entry 0 and the first erase as entry 1, so entry 2 is the first
    // write, which carries the address of its data.
    EXPECT_EQ(Service().Log().Records()[2].dataBuffer, 0x7FC10000u);

    // The flash window of a caller shows the new bytes at once.
    uintptr_t handle = 0;
    auto *window = static_cast<const std::uint8_t *>(MapPhysToLin(0xFE800000 + 0x1590000, 0x1000, &handle));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), window));
    UnmapPhysicalMemory(handle, const_cast<std::uint8_t *>(window));
}

TEST_F(FlashServiceTest, WriteOverUnerasedBytesLeavesTheAndAndSaysSo)
{
    Authorise(2);
    fr::FlashSmi(kBegin);
    const Bytes old = Flash(0x1600000, 16);
    const Bytes ones(16, 0xFF), pattern = Block(7, 16);
    // No erase goes before this write, on purpose. Programming can only clear bits, so each byte
    // becomes the old value AND the new one, and the request still succeeds.
    EXPECT_EQ(fr::WriteBlock(0x1600000, pattern), 0) << "the chip reports no error";
    Bytes anded(16);
    std::size_t needSet = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        anded[i] = old[i] & pattern[i];
        // Counts the bytes that could not take their new value. An old 0x0F written with 0x3C ends
        // as 0x0C, which lacks bits of the new value and is counted once, however many bits are
        // missing. The chip's log must hold the same count.
        needSet += anded[i] != pattern[i];
    }
    ASSERT_GT(needSet, 0u) << "the test needs bits to set";
    EXPECT_EQ(Flash(0x1600000, 16), anded);
    EXPECT_EQ(Chip().Log().Records().back().unerased, needSet);
    // Writing all ones clears nothing, so the result of the first write must stand.
    EXPECT_EQ(fr::WriteBlock(0x1600000, ones), 0);
    EXPECT_EQ(Flash(0x1600000, 16), anded) << "a write never sets a bit";
}

TEST_F(FlashServiceTest, ErasesAndWritesNeedAnOpenSequenceAndAVerification)
{
    // Taken once for all steps: each one starts with a Reset, which brings back the default image.
    const Bytes before = Flash(0x1590000, 0x1000);
    struct Step {
        const char *when;
        std::function<void()> setUp;
        FlashRequestOutcome outcome;
    };
    // Both conditions are tested apart. A verified capsule without a begin gives kNoSequence, and
    // a begin without a verification gives kNotAuthorised. The last two steps show that a
    // verification does not outlive the end of its sequence, nor a later verification that is
    // refused.
    const Step steps[] = {
        {"no verification", [] { fr::FlashSmi(kBegin); }, FlashRequestOutcome::kNotAuthorised},
        {"no begin", [this] { Authorise(); }, FlashRequestOutcome::kNoSequence},
        {"after the end",
         [this] {
             Authorise();
             fr::FlashSmi(kBegin);
             fr::FlashSmi(kEnd);
             fr::FlashSmi(kBegin);
         },
         FlashRequestOutcome::kNotAuthorised},
        {"after a refused verification",
         [this] {
             Authorise();
             fr::FlashSmi(kBegin);
             fr::Verify(4, 0x1000);
         },
         FlashRequestOutcome::kNotAuthorised},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.when);
        TheBoard().Reset();
        TheBoard().SetStrict(true);
        step.setUp();
        // Status 2 stands for a request the service refused; a fault in the chip itself gives 1,
        // as the injected errors below show.
        EXPECT_EQ(fr::EraseBlock(0x1590000), 2);
        EXPECT_EQ(fr::WriteBlock(0x1590000, Block(3)), 2);
        EXPECT_EQ(Service().Log().Records().back().outcome, step.outcome);
        EXPECT_EQ(Flash(0x1590000, 0x1000), before);
        // The refusal happens before the chip is asked, so its log has no entry, not even a failed
        // one.
        EXPECT_TRUE(Chip().Log().Records().empty());
        // Exactly two errors, for the erase and the write. The refused verification in the last
        // step's setup adds none.
        EXPECT_THAT(TheBoard().TakeErrors(), ElementsAre(HasSubstr("refused"), HasSubstr("refused")));
    }
}

TEST_F(FlashServiceTest, BlocksOutsideWhatTheFlashTakesAreRefused)
{
    Authorise();
    fr::FlashSmi(kBegin);
    struct Case {
        std::uint8_t command;
        std::uint32_t offset, length;
    };
    // The first case stays within one block and is refused only because it starts off a boundary;
    // a short erase that starts on one is accepted in the first test. The write at 0x17FF800 would
    // end at 0x1800800, 0x800 bytes beyond the flash.
    const Case cases[] = {
        {0x22, 0x1590800, 0x800},  // erase off a block boundary
        {0x22, 0x1590000, 0x1001}, // erase longer than a block
        {0x22, 0x1800000, 0x1000}, // past the flash
        {0x22, 0x1590000, 0},      // nothing
        {0x23, 0x17FF800, 0x1000}, // write running past the end
        {0x23, 0x1590000, 0x2000}, // write longer than a block
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fr::FlashSmi(c.command, c.offset, c.length), 2) << std::hex << c.offset << " " << c.length;
        EXPECT_EQ(Service().Log().Records().back().outcome, FlashRequestOutcome::kBadBlock);
    }
    EXPECT_TRUE(Chip().Log().Records().empty());
    // One error for each case, none merged and none doubled.
    EXPECT_EQ(TheBoard().TakeErrors().size(), std::size(cases));
}

TEST_F(FlashServiceTest, InjectedFlashErrorsShowInTheStatusByteAndChangeNothing)
{
    Authorise();
    fr::FlashSmi(kBegin);
    // The offset lies inside the block from 0x1591000 to 0x1591FFF, so any erase of that block
    // fails, though the request never names the offset itself.
    Chip().Faults().FailEraseAt(0x1591234);
    // Only the second write fails; the first and third go through.
    Chip().Faults().FailWrites(sim::CallWindow::At(2));
    // Both blocks are saved before the first erase, since the expected result of the last write
    // depends on what the failed erase left behind.
    const Bytes before = Flash(0x1590000, 0x2000);
    EXPECT_EQ(fr::EraseBlock(0x1590000), 0);
    EXPECT_EQ(fr::EraseBlock(0x1591000), 1) << "the block holding the faulty offset";
    EXPECT_EQ(fr::WriteBlock(0x1590000, Block(1)), 0);
    EXPECT_EQ(fr::WriteBlock(0x1590000, Block(2)), 1) << "the second write";
    EXPECT_EQ(fr::WriteBlock(0x1591000, Block(3)), 0);
    // The failed second write must not touch the block, not even by clearing bits: it still holds
    // the first write's bytes.
    EXPECT_EQ(Flash(0x1590000, 0x1000), Block(1));
    EXPECT_THAT(Chip().Erased(), ElementsAre(0x1590000u));
    EXPECT_THAT(Chip().Written(), ElementsAre(0x1590000u, 0x1591000u));
    EXPECT_THAT(Outcomes(), ElementsAre(FlashRequestOutcome::kDone, FlashRequestOutcome::kDone,
                                        FlashRequestOutcome::kFlashFailed, FlashRequestOutcome::kDone,
                                        FlashRequestOutcome::kFlashFailed, FlashRequestOutcome::kDone));
    Bytes anded = Block(3);
    for (std::size_t i = 0; i < anded.size(); ++i) {
        // The second block starts 0x1000 into the saved bytes. Its erase failed, so the write
        // lands on the old contents and leaves the AND of both.
        anded[i] &= before[0x1000 + i];
    }
    EXPECT_EQ(Flash(0x1591000, 0x1000), anded) << "written over the block the erase left";
}

TEST_F(FlashServiceTest, ClearNvramTakesTheTextInTheDataBuffer)
{
    const sim::SecureFlashLayout layout = fr::Layout(); // a copy: the board is rebuilt below
    // The zero at the end belongs to the request: the text is compared as a terminated string. No
    // begin is sent either, so the request stands outside any flash sequence.
    fr::Memory().Write(layout.dataBuffer, Bytes{'C', 'l', 'e', 'a', 'r', 'N', 'V', 0});
    fr::FlashSmi(kClearNvram);
    EXPECT_TRUE(Service().NvramClearRequested()) << "needs no verification";

    // A new board drops the first request; without it the flag would still be set and the check
    // below could not tell.
    TheBoard().Reset();
    // A beginning of the expected text is not enough: the request is ignored and the error names
    // the text that was wanted.
    fr::Memory().Write(layout.dataBuffer, Bytes{'C', 'l', 'e', 'a', 'r', 0});
    fr::FlashSmi(kClearNvram);
    EXPECT_FALSE(Service().NvramClearRequested());
    EXPECT_THAT(TheBoard().TakeErrors(), ElementsAre(HasSubstr("ClearNV")));
}

TEST_F(FlashServiceTest, EndStoresTheChangedFlashInTheStateFolder)
{
    TempFolder folder;
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    Authorise();
    fr::FlashSmi(kBegin);
    fr::EraseBlock(0x1590000);
    fr::WriteBlock(0x1590000, Block(9));
    // Erase and write change the flash but do not store it; only the end of the sequence does,
    // which clears the mark and leaves the file in the folder.
    EXPECT_TRUE(Chip().Dirty());
    fr::FlashSmi(kEnd);
    EXPECT_FALSE(Chip().Dirty());
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "flash.state"));

    // Builds the board anew from the folder, so the block can only come from the stored file.
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    EXPECT_EQ(Flash(0x1590000, 0x1000), Block(9));
}

} // namespace
