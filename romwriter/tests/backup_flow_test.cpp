// The backup flow: the size check before anything is opened, the refusal
// under a secure-flash policy, the read-out without one, and the begin and
// end requests a stored validation flag suppresses.
#include <gtest/gtest.h>

#include <vector>

#include "include/romwriter.h"

#include "romwriter/tests/update_scenario.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

// The two bools choose between a real pointer and null for each argument, so a missing pointer can
// be tested apart from a wrong size.
struct SizeCase {
    const char *name;
    bool buffer;
    bool sizePointer;
    uint32_t size;
};

// The first size is 0x1800000 - 1, the largest value that must still be refused. The last row has
// the full size, so only the null buffer can cause its refusal.
constexpr SizeCase kSizeCases[] = {
    {"one byte short", true, true, 0x17FFFFF},
    {"empty", true, true, 0},
    {"no size", true, false, 0},
    {"no buffer", false, true, 0x1800000},
};

TEST(BackupFlow, RefusesABufferTooSmallOrMissingBeforeOpeningAnything)
{
    for (const SizeCase &c : kSizeCases) {
        SCOPED_TRACE(c.name);
        InFreshProcess([&c] {
            sim::Board &board = StartBoard();
            // Sixteen bytes are enough because a refused call must not write to the buffer,
            // whatever size it was told.
            std::vector<uint8_t> buffer(16);
            uint32_t size = c.size;
            EXPECT_EQ(UPDX_get_bios_image(c.buffer ? buffer.data() : nullptr, c.sizePointer ? &size : nullptr),
                      UPDX_RESULT_FLASH_WINDOW);
            EXPECT_STREQ(UPDX_message, "Incorrect bios size in DMI.");
            // An empty log shows that the refusal came before any recorded access to the board.
            EXPECT_TRUE(board.Log().Records().empty());
            // The caller's size must also survive the refusal.
            EXPECT_EQ(size, c.size);
            ExpectBoardClean(board);
        });
    }
}

TEST(BackupFlow, SecureFlashPolicyRefusesTheBackupAfterOpeningAndClosing)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        // The fill value makes a partial read-out visible: after the refusal every byte must still
        // be 0x33.
        std::vector<uint8_t> buffer(UPDX_IMAGE_SIZE, 0x33);
        uint32_t size = UPDX_IMAGE_SIZE;
        EXPECT_EQ(UPDX_get_bios_image(buffer.data(), &size), UPDX_RESULT_BACKUP_REFUSED);
        EXPECT_STREQ(UPDX_message, "BIOS backup is not supported due to security policy.");
        EXPECT_EQ(ServiceSmis(board), (std::vector<uint8_t>{0x1E})) << "only the policy query";
        EXPECT_EQ(buffer, std::vector<uint8_t>(UPDX_IMAGE_SIZE, 0x33));
        // The flash windows were mapped and released; the secure-flash
        // buffers stay for the process.
        const sim::AccountingReport report = board.Accounting();
        // The four mappings left are the policy, chunk request, chunk and verify buffers. The
        // largest of them is the 0x10000-byte chunk buffer, so a flash window left open would
        // break the length limit below.
        EXPECT_EQ(report.openMappings.size(), 4u);
        for (const sim::Mapping &m : report.openMappings)
            EXPECT_LE(m.length, 0x10000u);
        EXPECT_EQ(report.badUnmaps, 0u);
    });
}

TEST(BackupFlow, WithoutPolicyReadsTheInstalledFlashBetweenBeginAndEnd)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard(kNoPolicySections);
        // The extra 16 bytes test a buffer larger than the image. The call must lower size to
        // UPDX_IMAGE_SIZE and leave the buffer's last byte at 0x33.
        std::vector<uint8_t> buffer(UPDX_IMAGE_SIZE + 16, 0x33);
        uint32_t size = uint32_t(buffer.size());
        ASSERT_EQ(UPDX_get_bios_image(buffer.data(), &size), UPDX_RESULT_SUCCESS);
        EXPECT_STREQ(UPDX_message, "Image read successfully completed.");
        EXPECT_EQ(size, UPDX_IMAGE_SIZE);
        const std::vector<uint8_t> installed = InstalledImage();
        EXPECT_TRUE(std::equal(installed.begin(), installed.end(), buffer.begin()));
        EXPECT_EQ(buffer.back(), 0x33);
        // The policy query comes first, then the begin and end requests. The read-out between them
        // raises no service SMI.
        EXPECT_EQ(ServiceSmis(board), (std::vector<uint8_t>{0x1E, 0x20, 0x24}));
        EXPECT_EQ(CmosWrites(board), (std::vector<std::pair<uint8_t, uint8_t>>{{0x78, 0}}));
    });
}

TEST(BackupFlow, AfterAValidationRunSendsNoBeginOrEndButStillClearsTheCmosByte)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard(kNoPolicySections);
        std::vector<uint8_t> capsule = CapsuleOf(InstalledImage());
        UPDX_caller_id = UPDX_CALLER_KIND_D;
        // Refused (no policy), but the validation flag stays stored.
        EXPECT_EQ(UPDX_check_bios_image(capsule.data(), 0, 0), UPDX_RESULT_SECURITY_REFUSED);
        // Clearing the log here leaves only the backup's own traffic to be checked. The policy was
        // already asked during the refused check and its answer is kept, so not even 0x1E appears
        // afterwards.
        board.Log().Clear();
        std::vector<uint8_t> buffer(UPDX_IMAGE_SIZE);
        uint32_t size = UPDX_IMAGE_SIZE;
        ASSERT_EQ(UPDX_get_bios_image(buffer.data(), &size), UPDX_RESULT_SUCCESS);
        EXPECT_TRUE(ServiceSmis(board).empty());
        // The stored validation flag holds back only the SMIs; the CMOS write is the same as in a
        // normal backup.
        EXPECT_EQ(CmosWrites(board), (std::vector<std::pair<uint8_t, uint8_t>>{{0x78, 0}}));
    });
}

} // namespace
