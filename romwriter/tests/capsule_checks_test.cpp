// The capsule stage in its order: the policy before the header, the
// header's GUID and size, the capsule size, the image offset, the load and
// the verification; each failure with its code and text and nothing sent
// to the flash.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "include/romwriter.h"

#include "romwriter/tests/update_scenario.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

// Drives the check export with damaged capsules and compares the returned code, the text and the
// accesses the board logged. A row of the table names the board's extra sections and a change; the
// test applies the change to a fresh copy of the built-in capsule, in a process of its own, so no
// state of one case reaches the next. The log is cleared between setup and call, so the counts
// belong to the call alone. Two further tests cover a null image and an update run that follows a
// successful check in the same process.
void Put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

struct CapsuleCase {
    const char *name;
    const char *sections;
    std::function<void(std::vector<uint8_t> &)> change;
    uint32_t code;
    const char *message;
    size_t chunks; // chunk requests sent
};

const std::vector<CapsuleCase> &CapsuleCases()
{
    // Offsets into the header: GUID at 0, header size at 16, flags at 20, capsule size at 24,
    // image offset at 28, all little-endian. The size 0x1801001 is one more than a 0x1000-byte
    // header plus a 0x1800000-byte image, and the bytes 0x01, 0x10 give the offset 0x1001. The
    // first row damages the GUID too, so its policy code shows which check comes first. The last
    // two rows pass the header checks and fail only after all 385 chunks were sent.
    static const std::vector<CapsuleCase> cases = {
        {"no policy, before the header", kNoPolicySections, [](auto &c) { c[0] ^= 1; },
         UPDX_RESULT_SECURITY_REFUSED, "Image integrity check failed.", 0},
        {"guid", "", [](auto &c) { c[15] ^= 1; }, UPDX_RESULT_NOT_A_CAPSULE,
         "The file format is not correct. Ensure that the filename extension is .CAP.", 0},
        {"header size 0x800", "", [](auto &c) { Put32(c, 16, 0x800); }, UPDX_RESULT_NOT_A_CAPSULE,
         "The file format is not correct. Ensure that the filename extension is .CAP.", 0},
        {"capsule size 0x1801001", "", [](auto &c) { Put32(c, 24, 0x1801001); }, UPDX_RESULT_CAPSULE_NOT_LOADED,
         "Failed to securely load BIOS.", 0},
        {"image offset one past the room", "", [](auto &c) { c[28] = 0x01; c[29] = 0x10; },
         UPDX_RESULT_BAD_IMAGE_OFFSET, "The image offset in the capsule header is not valid.", 0},
        {"image offset 0xFFFF", "", [](auto &c) { c[28] = 0xFF; c[29] = 0xFF; }, UPDX_RESULT_BAD_IMAGE_OFFSET,
         "The image offset in the capsule header is not valid.", 0},
        {"image changed after the digest", "", [](auto &c) { c[0x1000 + 0x1590000] ^= 1; },
         UPDX_RESULT_SECURITY_REFUSED, "Security verification failed.", 385},
        {"header changed after the digest", "", [](auto &c) { c[20] ^= 1; }, UPDX_RESULT_SECURITY_REFUSED,
         "Security verification failed.", 385},
    };
    return cases;
}

TEST(CapsuleStage, EachFailureReturnsItsCodeAndTextBeforeTheFlashIsTouched)
{
    BuiltInBoardCapsule();
    for (const CapsuleCase &c : CapsuleCases()) {
        SCOPED_TRACE(c.name);
        InFreshProcess([&c] {
            sim::Board &board = StartBoard(c.sections);
            std::vector<uint8_t> capsule = BuiltInBoardCapsule();
            c.change(capsule);
            // Taken after the change, so the comparison at the end catches writes by the check and
            // not the case's own edit.
            const std::vector<uint8_t> before = capsule;
            UPDX_caller_id = UPDX_CALLER_KIND_D;
            board.Log().Clear();
            EXPECT_EQ(UPDX_check_bios_image(capsule.data(), 0, 0), c.code);
            EXPECT_STREQ(UPDX_message, c.message);
            const std::vector<uint8_t> smis = ServiceSmis(board);
            EXPECT_EQ(CountOf(smis, 0x1D), c.chunks);
            for (int request : {0x20, 0x21, 0x22, 0x23, 0x24})
                EXPECT_EQ(CountOf(smis, uint8_t(request)), 0u);
            EXPECT_TRUE(PortWrites(board, 0x80).empty()) << "no POST code";
            EXPECT_TRUE(CmosWrites(board).empty());
            EXPECT_TRUE(capsule == before) << "the host's buffer is untouched";
        });
    }
}

TEST(CapsuleStage, NullImageIsNotACapsule)
{
    InFreshProcess([] {
        StartBoard();
        UPDX_caller_id = UPDX_CALLER_KIND_D;
        EXPECT_EQ(UPDX_check_bios_image(nullptr, 0, 0), UPDX_RESULT_NOT_A_CAPSULE);
        EXPECT_EQ(UPDX_update_bios_firmware(nullptr, 0, 0), UPDX_RESULT_NOT_A_CAPSULE);
    });
}

TEST(CapsuleStage, UpdateRunReliesOnTheLoadOfTheValidationRun)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        std::vector<uint8_t> capsule = CapsuleOf(InstalledImage());
        UPDX_caller_id = UPDX_CALLER_KIND_D;
        ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, 0), UPDX_RESULT_SUCCESS) << UPDX_message;
        // Drops the requests of the check, so the two zero counts speak for the update run alone.
        board.Log().Clear();
        ASSERT_EQ(UPDX_update_bios_firmware(capsule.data(), 0, 0), UPDX_RESULT_SUCCESS) << UPDX_message;
        EXPECT_EQ(CountOf(ServiceSmis(board), 0x1D), 0u);
        EXPECT_EQ(CountOf(ServiceSmis(board), 0x1E), 0u) << "the policy answer is kept";
    });
}

} // namespace
