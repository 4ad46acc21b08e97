// The update flow on the simulated firmware: blocks counted by validation
// runs, the requests of update runs, regions written only where the image
// differs, the "BSA_" carry-over and the "SICF" merge, the early end of
// the caller kinds that leave the flash to the firmware.
#include "romwriter/update_flow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "include/romwriter.h"

#include "romwriter/tests/update_scenario.h"
#include "include/simboard_control.h"
#include "sim/devices/flash/flash_chip.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

// Runs checks and updates against a simulated board and judges them by the requests sent, the
// block count, the progress records and the flash read back. Most update tests first check the
// same capsule buffer in the same process, because the update run relies on the capsule that check
// loaded and on the counts it remembered. A check may also change the host's buffer, through the
// merge or the carry-over, so tests that need an unmodified capsule build a new one. Images are
// usually derived from the installed flash, so that only the bytes a test edits can make a region
// differ.
constexpr uint32_t kSicfArea = 0x864000;
// Start of region 7, which is 0x40000 bytes long, or 64 blocks of 4096.
constexpr uint32_t kBsaRegion = 0xA90000;

// The image's "SICF" record renamed, so that the merge does not apply.
void DropSicfRecord(std::vector<uint8_t> &image)
{
    // Records start behind the 8-byte area header. The condition asks for a whole record header
    // inside the area, so a signature or length is not read across its end.
    for (uint32_t at = kSicfArea + 8; at + 8 <= kSicfArea + 0x4000;) {
        uint32_t signature = 0, length = 0;
        std::memcpy(&signature, &image[at], 4);
        std::memcpy(&length, &image[at + 4], 4);
        if (signature == 0xFFFFFFFF)
            return;
        // Only the signature changes; the length stays, so the records behind it are still found.
        // The walk goes on after a hit and renames further "SICF" records too.
        if (std::memcmp(&image[at], "SICF", 4) == 0)
            std::memcpy(&image[at], "XXXX", 4);
        // The data is padded to four bytes: a length of 5 moves the walk on by 8 + 8 = 16.
        at += 8 + ((length + 3) & ~3u);
    }
}

// Flash offsets of the 4 KiB blocks of each (offset, size) range, in order.
std::vector<uint32_t> Blocks(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges)
{
    std::vector<uint32_t> blocks;
    for (const auto &[offset, size] : ranges) {
        for (uint32_t at = offset; at < offset + size; at += 0x1000)
            blocks.push_back(at);
    }
    return blocks;
}

bool HasSicfRecord(const std::vector<uint8_t> &image)
{
    // Uses the renaming as the test: if it changes a copy of the image, a record was there. The
    // caller's image stays as it is.
    std::vector<uint8_t> copy = image;
    DropSicfRecord(copy);
    return copy != image;
}

// The two vectors run in parallel: entry i of one belongs to entry i of the other.
struct Progress {
    std::vector<HwaccProgressRecord> records;
    std::vector<int32_t> blockCounts; // UPDX_block_count as each record arrived
};

// Receiver for the progress records. It copies the record and samples UPDX_block_count in the same
// call, since the count moves on as the run proceeds.
void Collect(uintptr_t, const HwaccProgressRecord *record, void *context)
{
    static_cast<Progress *>(context)->records.push_back(*record);
    static_cast<Progress *>(context)->blockCounts.push_back(UPDX_block_count);
}

// The counts at the records handed on again after a region (a record equal
// to the one before it).
std::vector<int32_t> CountsAtRegionEnds(const Progress &progress)
{
    // Starts at the second record, as the first has none before it. Equality is judged on the
    // whole record, so two blocks at different offsets are not taken for a region's end.
    std::vector<int32_t> counts;
    for (size_t i = 1; i < progress.records.size(); ++i) {
        if (std::memcmp(&progress.records[i], &progress.records[i - 1], sizeof(HwaccProgressRecord)) == 0)
            counts.push_back(progress.blockCounts[i]);
    }
    return counts;
}

struct CountCase {
    const char *name;
    uint32_t flags;
    bool dropSicf;
    int32_t blocks; // without the 4 blocks of the merge when the image has a "SICF" record
};

// 4048 is the sum of the eight region counts: 256 + 368 + 192 + 512 + 16 + 96 + 64 + 2544. With
// the main regions skipped, clearing the NVRAM brings back the 96 blocks of region 6 and the BSA
// flag the 64 of region 7.
constexpr CountCase kCountCases[] = {
    {"every region", 0, false, 4048},
    {"every region, no SICF record", 0, true, 4048},
    {"SICF region rewritten", FLAG_REWRITE_SICF_REGION, false, 4048 + 16},
    {"main regions skipped", FLAG_SKIP_MAIN_REGIONS, false, 0},
    {"main regions skipped, NVRAM cleared", FLAG_SKIP_MAIN_REGIONS | FLAG_CLEAR_NVRAM, false, 96},
    {"main regions skipped, BSA region rewritten", FLAG_SKIP_MAIN_REGIONS | FLAG_REWRITE_BSA_REGION, false, 64},
    {"main regions skipped, nothing left", FLAG_SKIP_MAIN_REGIONS, true, 0},
};

TEST(ValidationRun, CountsTheBlocksAnUpdateWouldWriteAndSendsNoFlashRequest)
{
    for (const CountCase &c : kCountCases) {
        SCOPED_TRACE(c.name);
        InFreshProcess([&c] {
            sim::Board &board = StartBoard();
            std::vector<uint8_t> image = InstalledImage();
            if (c.dropSicf)
                DropSicfRecord(image);
            // Worked out from the image after the optional renaming. FLAG_REWRITE_SICF_REGION
            // takes the place of the merge, so those runs get the 16 blocks of their row and not
            // the 4 of the merge, which cover 0x4000 bytes.
            const bool merges = HasSicfRecord(image) && (c.flags & FLAG_REWRITE_SICF_REGION) == 0;
            std::vector<uint8_t> capsule = CapsuleOf(image);
            UPDX_caller_id = UPDX_CALLER_KIND_D;
            board.Log().Clear();
            ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, c.flags), UPDX_RESULT_SUCCESS) << UPDX_message;
            EXPECT_STREQ(UPDX_message, "Image validation sucessfully completed. ");
            EXPECT_EQ(UPDX_block_count, c.blocks + (merges ? 4 : 0));
            const std::vector<uint8_t> smis = ServiceSmis(board);
            // Request 0x21 is missing here because a validation run does send it once when
            // FLAG_CLEAR_NVRAM is set; the next expectation covers it.
            for (int request : {0x20, 0x22, 0x23, 0x24})
                EXPECT_EQ(CountOf(smis, uint8_t(request)), 0u) << std::hex << int(request);
            EXPECT_EQ(CountOf(smis, 0x21), (c.flags & FLAG_CLEAR_NVRAM) != 0 ? 1u : 0u);
            // The end request's CMOS byte and the flash marker, in validation runs too.
            const auto cmos = CmosWrites(board);
            EXPECT_EQ(cmos, (std::vector<std::pair<uint8_t, uint8_t>>{{0x6E, 0x5A}, {0x78, 0}, {0x6E, 0}}));
            EXPECT_EQ(PortWrites(board, 0x80).front(), 0xF0);
            EXPECT_EQ(PortWrites(board, 0x80).back(), 0xFF);
        });
    }
}

TEST(ValidationRun, SkippingTheMainRegionsKeepsTheirRememberedCounts)
{
    InFreshProcess([] {
        StartBoard();
        std::vector<uint8_t> capsule = CapsuleOf(InstalledImage());
        UPDX_caller_id = UPDX_CALLER_KIND_D;
        ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, 0), UPDX_RESULT_SUCCESS);
        // Indexed by region - 1. The merge's 4 blocks are not part of any region's count.
        const int32_t expected[] = {256, 368, 192, 512, 16, 96, 64, 2544};
        for (uint32_t region = 1; region <= 8; ++region)
            EXPECT_EQ(RegionCount(region), expected[region - 1]) << "region " << region;
        // The first run merged the "SICF" area into the host's buffer; the
        // firmware verifies a fresh capsule.
        capsule = CapsuleOf(InstalledImage());
        ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, FLAG_SKIP_MAIN_REGIONS | FLAG_CLEAR_NVRAM),
                  UPDX_RESULT_SUCCESS);
        // Region 6 is left out, because FLAG_CLEAR_NVRAM makes this run count it anew. The other
        // seven must still hold the values of the first run, although this run skipped them.
        for (uint32_t region : {1u, 2u, 3u, 4u, 5u, 7u, 8u})
            EXPECT_EQ(RegionCount(region), expected[region - 1]) << "region " << region;
    });
}

struct LoadCase {
    uint32_t callerId;
    uint32_t flags;
    bool verifies;
    uint8_t verifyType;
};

// Without FLAG_LIBRARY_FLASH, kinds A to C and 0x0202 load but do not verify, while kind D and
// 0x01FF verify with type 2. The flag makes kind A verify as well and turns the type into 4. A
// type of 0 marks rows where none is compared.
constexpr LoadCase kLoadCases[] = {
    {UPDX_CALLER_KIND_A, 0, false, 0},
    {UPDX_CALLER_KIND_B, 0, false, 0},
    {UPDX_CALLER_KIND_C, 0, false, 0},
    {0x0202, 0, false, 0},
    {UPDX_CALLER_KIND_D, 0, true, 2},
    {0x01FF, 0, true, 2},
    {UPDX_CALLER_KIND_A, FLAG_LIBRARY_FLASH, true, 4},
    {UPDX_CALLER_KIND_D, FLAG_LIBRARY_FLASH | FLAG_CLEAR_NVRAM, true, 4},
};

// The verify request's flash type, read where the firmware reads it.
uint8_t VerifyTypeSent(sim::Board &board)
{
    // Finds the first write of 0x1F to the SMI command port 0xB2. Two 32-bit register words form
    // the address of the request's data, low half first: words 0x1000 and 1 give 0x100001000. The
    // byte is read from board memory when this helper is called, so call it before anything reuses
    // that memory.
    for (const sim::AccessRecord &r : board.Log().Select({sim::AccessKind::kPortWriteRegisters})) {
        if (r.address == 0xB2 && r.value == 0x1F)
            return uint8_t(board.Memory().ReadValue(r.words[1] | uint64_t(r.words[2]) << 32, 1));
    }
    // No verify request was logged. The expected types are 2 and 4, so 0 fails the comparison.
    return 0;
}

TEST(ValidationRun, LoadsTheCapsuleIn385ChunksAndVerifiesAsTheCallerKindSays)
{
    BuiltInBoardCapsule();
    for (const LoadCase &c : kLoadCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "caller 0x" << c.callerId << " flags 0x" << c.flags);
        InFreshProcess([&c] {
            sim::Board &board = StartBoard();
            std::vector<uint8_t> capsule = BuiltInBoardCapsule();
            UPDX_caller_id = c.callerId;
            board.Log().Clear();
            // A failed load would make the counts below meaningless, so the case stops here and
            // prints the status text.
            ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, c.flags), UPDX_RESULT_SUCCESS) << UPDX_message;
            const std::vector<uint8_t> smis = ServiceSmis(board);
            EXPECT_EQ(CountOf(smis, 0x1D), 385u);
            EXPECT_EQ(CountOf(smis, 0x1F), c.verifies ? 1u : 0u);
            if (c.verifies) {
                EXPECT_EQ(VerifyTypeSent(board), c.verifyType);
            }
        });
    }
}

struct EarlyEndCase {
    uint32_t callerId;
    uint8_t verifyType;
};

// The type follows the caller kind alone, as these runs pass no flags.
constexpr EarlyEndCase kEarlyEndCases[] = {
    {UPDX_CALLER_KIND_A, 2},
    {UPDX_CALLER_KIND_B, 2},
    {UPDX_CALLER_KIND_C, 4}, // verified as library flash, yet the stored flags lack it
    {0x2101, 2},
};

TEST(UpdateRun, CallerKindsThatLeaveTheFlashToTheFirmwareEndAfterVerification)
{
    BuiltInBoardCapsule();
    for (const EarlyEndCase &c : kEarlyEndCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "caller 0x" << c.callerId);
        InFreshProcess([&c] {
            sim::Board &board = StartBoard();
            std::vector<uint8_t> capsule = BuiltInBoardCapsule();
            UPDX_caller_id = c.callerId;
            ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, 0), UPDX_RESULT_SUCCESS) << UPDX_message;
            // Kept to show that a run ending after verification leaves the count where the check
            // put it, whereas a full update brings it to 0.
            const int32_t counted = UPDX_block_count;
            board.Log().Clear();
            EXPECT_EQ(UPDX_update_bios_firmware(capsule.data(), 0, 0), UPDX_RESULT_SUCCESS);
            EXPECT_STREQ(UPDX_message, "Image integrity check failed.");
            // The whole list is compared: one verify request, with no chunk loaded again and no
            // begin or end request around it.
            EXPECT_EQ(ServiceSmis(board), (std::vector<uint8_t>{0x1F}));
            EXPECT_EQ(VerifyTypeSent(board), c.verifyType);
            EXPECT_TRUE(PortWrites(board, 0x80).empty());
            EXPECT_TRUE(CmosWrites(board).empty());
            EXPECT_EQ(UPDX_block_count, counted);
        });
    }
}

TEST(UpdateRun, CallerIdZeroTakesTheFlagsAsZero)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        std::vector<uint8_t> capsule = CapsuleOf(InstalledImage());
        UPDX_caller_id = UPDX_CALLER_KIND_D;
        ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, 0), UPDX_RESULT_SUCCESS);
        // Set only after the check, because a check refuses caller id 0.
        UPDX_caller_id = 0;
        board.Log().Clear();
        // Not a validation run: kind E verifies and ends there.
        EXPECT_EQ(UPDX_update_bios_firmware(capsule.data(), 0, FLAG_VALIDATE_ONLY | FLAG_LIBRARY_FLASH),
                  UPDX_RESULT_SUCCESS);
        EXPECT_EQ(ServiceSmis(board), (std::vector<uint8_t>{0x1F}));
        // Had the flags been honoured, FLAG_LIBRARY_FLASH would have made this type 4.
        EXPECT_EQ(VerifyTypeSent(board), 2);
    });
}

TEST(UpdateRun, IdenticalImageRewritesOnlyTheNvramRegions)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        const std::vector<uint8_t> installed = InstalledImage();
        std::vector<uint8_t> image = installed;
        DropSicfRecord(image);
        std::vector<uint8_t> capsule = CapsuleOf(image);
        UPDX_caller_id = UPDX_CALLER_KIND_D;
        ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, 0), UPDX_RESULT_SUCCESS) << UPDX_message;
        ASSERT_EQ(UPDX_block_count, 4048);
        Progress progress;
        SimBoard_SetProgressReceiver(&Collect, &progress);
        board.Log().Clear();
        ASSERT_EQ(UPDX_update_bios_firmware(capsule.data(), 0x1234, 0), UPDX_RESULT_SUCCESS) << UPDX_message;
        SimBoard_SetProgressReceiver(nullptr, nullptr);
        EXPECT_STREQ(UPDX_message, "BIOS update successfully completed. ");
        EXPECT_EQ(UPDX_block_count, 0);

        std::vector<uint8_t> expected{0x1F, 0x20};
        expected.insert(expected.end(), 96, 0x22);
        for (int i = 0; i < 96; ++i) {
            expected.push_back(0x22);
            expected.push_back(0x23);
        }
        expected.push_back(0x24);
        EXPECT_EQ(ServiceSmis(board), expected);
        EXPECT_EQ(PortWrites(board, 0x80), (std::vector<uint8_t>{0xF0, 0xF6, 0xF7, 0xFF}));

        // Begin first, end last.
        ASSERT_FALSE(progress.records.empty());
        EXPECT_EQ(progress.records.front().operation, 0x20);
        EXPECT_EQ(progress.records.back().operation, 0x24);
        // What the flash took: both NVRAM regions erased, then region 6
        // (0x830000 first) erased and written block by block.
        const sim::FlashChip &chip = board.Get<sim::FlashChip>();
        const std::vector<uint32_t> region6 = Blocks({{0x830000, 0x30000}, {0x800000, 0x30000}});
        std::vector<uint32_t> erased = Blocks({{0x800000, 0x30000}, {0x830000, 0x30000}});
        erased.insert(erased.end(), region6.begin(), region6.end());
        EXPECT_EQ(chip.Erased(), erased);
        EXPECT_EQ(chip.Written(), region6);
        // Each skipped region takes its remembered count off the total: 4048
        // less regions 1 to 5, then 96 written, less regions 7 and 8.
        const std::vector<int32_t> ends = CountsAtRegionEnds(progress);
        ASSERT_GE(ends.size(), 8u);
        EXPECT_EQ(std::vector<int32_t>(ends.begin(), ends.begin() + 8),
                  (std::vector<int32_t>{3792, 3424, 3232, 2720, 2704, 2608, 2544, 0}));
        // Without a "SICF" record in the image its area is left as installed.
        EXPECT_TRUE(InstalledImage() == installed);
    });
}

TEST(UpdateRun, WithoutACallbackValueNoRecordIsHandedOnButEveryRequestIsSent)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        std::vector<uint8_t> capsule = CapsuleOf(InstalledImage());
        UPDX_caller_id = UPDX_CALLER_KIND_D;
        ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, 0), UPDX_RESULT_SUCCESS);
        board.Log().Clear();
        ASSERT_EQ(UPDX_update_bios_firmware(capsule.data(), 0, 0), UPDX_RESULT_SUCCESS);
        EXPECT_TRUE(board.Log().Select({sim::AccessKind::kProgressCallback}).empty());
        EXPECT_EQ(CountOf(ServiceSmis(board), 0x23), 96u + 4u);
        EXPECT_EQ(board.Get<sim::FlashChip>().Written(),
                  Blocks({{0x830000, 0x30000}, {0x800000, 0x30000}, {kSicfArea, 0x4000}}));
    });
}

TEST(UpdateRun, ChangedRegionIsWrittenAndTheCountFallsToZero)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        const std::vector<uint8_t> installed = InstalledImage();
        std::vector<uint8_t> image = installed;
        DropSicfRecord(image);
        image[0x890000 + 0x10] ^= 0xFF; // region 4
        image[0x17FFFFF] ^= 0x01;       // the last byte of region 1, outside the top window
        std::vector<uint8_t> capsule = CapsuleOf(image);
        UPDX_caller_id = UPDX_CALLER_KIND_D;
        ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, 0), UPDX_RESULT_SUCCESS) << UPDX_message;
        ASSERT_EQ(UPDX_update_bios_firmware(capsule.data(), 1, 0), UPDX_RESULT_SUCCESS) << UPDX_message;
        // Regions 1 and 4 whole, in the order of the walk, with region 6
        // between them; nothing of the other regions.
        const std::vector<uint32_t> written =
            Blocks({{0x1700000, 0x100000}, {0x890000, 0x200000}, {0x830000, 0x30000}, {0x800000, 0x30000}});
        const sim::FlashChip &chip = board.Get<sim::FlashChip>();
        EXPECT_EQ(chip.Written(), written);
        std::vector<uint32_t> erased = Blocks({{0x800000, 0x30000}, {0x830000, 0x30000}});
        erased.insert(erased.end(), written.begin(), written.end());
        EXPECT_EQ(chip.Erased(), erased);
        EXPECT_EQ(UPDX_block_count, 0);
        std::copy(installed.begin() + kSicfArea, installed.begin() + kSicfArea + 0x4000, image.begin() + kSicfArea);
        EXPECT_TRUE(InstalledImage() == image);
    });
}

// The "BSA_" block of the installed region 7: offset of its signature.
uint32_t BsaOffset(const std::vector<uint8_t> &flash)
{
    // Steps by single bytes, since the block may start at an odd offset, and stops while signature
    // and length still fit in the region. The result 0 means not found and cannot be a real hit,
    // as the region starts far above it.
    for (uint32_t at = kBsaRegion; at + 8 <= kBsaRegion + 0x40000; ++at) {
        if (std::memcmp(&flash[at], "BSA_", 4) == 0)
            return at;
    }
    return 0;
}

TEST(UpdateRun, BsaDataOfTheInstalledFlashIsCarriedSoItsRegionIsNotWritten)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        const std::vector<uint8_t> installed = InstalledImage();
        const uint32_t bsa = BsaOffset(installed);
        ASSERT_NE(bsa, 0u) << "the board's image has a BSA_ block";
        uint32_t length = 0;
        std::memcpy(&length, &installed[bsa + 4], 4);
        ASSERT_GT(length, 0u);
        std::vector<uint8_t> image = installed;
        DropSicfRecord(image);
        image[bsa + 8] ^= 0xFF;
        std::vector<uint8_t> capsule = CapsuleOf(image);
        UPDX_caller_id = UPDX_CALLER_KIND_D;
        ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, 0), UPDX_RESULT_SUCCESS) << UPDX_message;
        // The host's buffer now carries the installed data.
        EXPECT_EQ(ImageIn(capsule)[bsa + 8], installed[bsa + 8]);
        ASSERT_EQ(UPDX_update_bios_firmware(capsule.data(), 1, 0), UPDX_RESULT_SUCCESS) << UPDX_message;
        // Only region 6 is erased and written: region 7 is equal now.
        const std::vector<uint32_t> region6 = Blocks({{0x830000, 0x30000}, {0x800000, 0x30000}});
        EXPECT_EQ(board.Get<sim::FlashChip>().Written(), region6);
        EXPECT_EQ(board.Get<sim::FlashChip>().Erased().size(), 2 * region6.size());
        EXPECT_EQ(InstalledImage()[bsa + 8], installed[bsa + 8]);
    });
}

TEST(UpdateRun, SicfRecordOfTheImageIsMergedIntoTheInstalledArea)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        const std::vector<uint8_t> installed = InstalledImage();
        ASSERT_TRUE(HasSicfRecord(installed)) << "the board's image has a SICF record";
        std::vector<uint8_t> image = installed;
        // The image brings its own SICF data (same shape, other bytes) and
        // another header, which the merge does not take.
        for (uint32_t at = kSicfArea + 8;;) {
            uint32_t length = 0;
            std::memcpy(&length, &image[at + 4], 4);
            if (std::memcmp(&image[at], "SICF", 4) == 0) {
                for (uint32_t i = 0; i < length; ++i)
                    image[at + 8 + i] = uint8_t(0xA0 + i);
                break;
            }
            at += 8 + ((length + 3) & ~3u);
        }
        image[kSicfArea] ^= 0xFF;
        std::vector<uint8_t> capsule = CapsuleOf(image);
        UPDX_caller_id = UPDX_CALLER_KIND_D;
        ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, 0), UPDX_RESULT_SUCCESS) << UPDX_message;
        EXPECT_EQ(UPDX_block_count, 4052);
        ASSERT_EQ(UPDX_update_bios_firmware(capsule.data(), 0, 0), UPDX_RESULT_SUCCESS) << UPDX_message;
        // Region 6, then the merged area's four blocks, flagged as merged.
        sim::FlashChip &chip = board.Get<sim::FlashChip>();
        EXPECT_EQ(chip.Written(), Blocks({{0x830000, 0x30000}, {0x800000, 0x30000}, {kSicfArea, 0x4000}}));
        size_t merged = 0;
        for (const sim::FlashRecord &r : chip.Log().Records())
            merged += r.operation == sim::FlashOperation::kWrite && r.merged ? 1 : 0;
        EXPECT_EQ(merged, 4u);
        const std::vector<uint8_t> flash = InstalledImage();
        EXPECT_EQ(flash[kSicfArea], installed[kSicfArea]) << "the installed header stays";
        EXPECT_TRUE(std::equal(flash.begin() + kSicfArea, flash.begin() + kSicfArea + 0x4000,
                               ImageIn(capsule) + kSicfArea))
            << "the flash holds the merged area the host's buffer holds";
        EXPECT_TRUE(HasSicfRecord(flash));
    });
}

} // namespace
