// The exports as a host calls them: the caller-id gate of a check, the
// version call, the identity of this build.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "include/romwriter.h"

#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

// Calls the exports directly and compares their results and global variables. Each refused id gets
// a fresh process and must end the check before the board logs a single access, with the block
// count reset and the text kept. The identity test needs no board, since it only reads what the
// build carries.
constexpr uint32_t kRefusedCallers[] = {0xFFFFFFFF, 0x0201, 0x0000, 0xFFFF, 0x0400};

TEST(Exports, CheckRefusesCallerIdsBeforeAnyAccessAndKeepsTheText)
{
    for (uint32_t caller : kRefusedCallers) {
        SCOPED_TRACE(testing::Message() << std::hex << "caller id 0x" << caller);
        InFreshProcess([caller] {
            sim::Board &board = StartBoard();
            // Text and count are seeded with values the check would not produce, so a kept text
            // and a reset count can be told from untouched defaults.
            std::strcpy(UPDX_message, "left by the host");
            UPDX_block_count = 77;
            UPDX_caller_id = caller;
            uint8_t capsule[64] = {};
            EXPECT_EQ(UPDX_check_bios_image(capsule, 0, 0), UPDX_RESULT_TOP_WINDOW);
            EXPECT_EQ(UPDX_block_count, 0);
            EXPECT_STREQ(UPDX_message, "left by the host");
            EXPECT_TRUE(board.Log().Records().empty());
            ExpectBoardClean(board);
        });
    }
}

TEST(Exports, VersionCallAnswersOneAndTheBuildCarriesItsIdentity)
{
    EXPECT_EQ(UPDX_check_bios_sw_version(), 1u);
    EXPECT_STREQ(UPDX_mb, "MODEL-TK77-B-R5");
    EXPECT_STREQ(UPDX_Model_String, "MODEL TK77-B R5");
    EXPECT_STREQ(UPDX_customer, "ZENT");
    EXPECT_EQ(UPDX_flash_size, 0x1800000u);
    EXPECT_EQ(UPDX_systemflag, 6);
    EXPECT_EQ(UPDX_pmbase, 0x1800);
    EXPECT_EQ(UPDX_A_S5_Pkg, 7);
    EXPECT_EQ(UPDX_logo, 1);
    // Version and date differ between the 64-bit and the 32-bit build; the pointer size picks the
    // set.
    if (sizeof(void *) == 8) {
        EXPECT_STREQ(UPDX_major_version, "08");
        EXPECT_STREQ(UPDX_minor_version, "09");
        EXPECT_STREQ(UPDX_date, "01/06/2023");
    } else {
        EXPECT_STREQ(UPDX_major_version, "04");
        EXPECT_STREQ(UPDX_minor_version, "11");
        EXPECT_STREQ(UPDX_date, "09/07/2022");
    }
}

} // namespace
