// The board stage against the installed firmware's tag block and layout:
// each identity field, the refusal byte, the layout check that the main
// regions' skip brings, and what FLAG_SKIP_BOARD_CHECK leaves checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/romwriter.h"

#include "romwriter/tests/update_scenario.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

// flashSection is a JSON object describing how the simulated installed flash departs from the
// board's own. The capsule stays the same in each case, so the installed side alone decides the
// outcome.
struct TagCase {
    const char *name;
    const char *flashSection;
    uint32_t flags;
    uint32_t code;
    const char *message;
};

// CheckCapsule leaves this text behind, so it is what the identity and layout refusals show. The
// refusal byte is tested later and has the "Image outdated. " text instead.
constexpr const char *kIntegrity = "Image integrity check failed.";
constexpr const char *kValidated = "Image validation sucessfully completed. ";

// The project id is compared over a fixed length, so a sixth character goes unnoticed, while model
// and customer are compared through the terminator and fail on one character more or less. A
// missing volume matters only when FLAG_SKIP_MAIN_REGIONS is set and neither the layout check nor
// the board check is skipped.
constexpr TagCase kTagCases[] = {
    {"the board's own", "{}", 0, UPDX_RESULT_SUCCESS, kValidated},
    {"project id", R"({"project": "Q7R43"})", 0, UPDX_RESULT_WRONG_PROJECT, kIntegrity},
    {"project id with a sixth character", R"({"project": "Q7R42X"})", 0, UPDX_RESULT_SUCCESS, kValidated},
    {"model with one more character", R"({"model": "MODEL-TK77-B-R5X"})", 0, UPDX_RESULT_WRONG_MODEL, kIntegrity},
    {"model one shorter", R"({"model": "MODEL-TK77-B-R"})", 0, UPDX_RESULT_WRONG_MODEL, kIntegrity},
    {"customer", R"({"customer": "ZENX"})", 0, UPDX_RESULT_WRONG_CUSTOMER, kIntegrity},
    {"project checked before model", R"({"project": "Q7R43", "model": "OTHER"})", 0, UPDX_RESULT_WRONG_PROJECT,
     kIntegrity},
    {"refusal byte", R"({"refusal": 1})", 0, UPDX_RESULT_UPDATE_REFUSED, "Image outdated. "},
    {"no tag block", R"({"tagBlock": false})", 0, UPDX_RESULT_NO_TAG_BLOCK, kIntegrity},
    {"no tag block, board check skipped", R"({"tagBlock": false})", FLAG_SKIP_BOARD_CHECK,
     UPDX_RESULT_NO_TAG_BLOCK, kIntegrity},
    {"other model and refusal, board check skipped", R"({"model": "OTHER", "refusal": 1})", FLAG_SKIP_BOARD_CHECK,
     UPDX_RESULT_SUCCESS, kValidated},
    {"volume missing, main regions kept", R"({"omitVolumes": ["0xAD0000"]})", 0, UPDX_RESULT_SUCCESS, kValidated},
    {"volume missing, main regions skipped", R"({"omitVolumes": ["0xAD0000"]})", FLAG_SKIP_MAIN_REGIONS,
     UPDX_RESULT_WRONG_LAYOUT, kIntegrity},
    {"volume missing, layout check skipped", R"({"omitVolumes": ["0x14D0000"]})",
     FLAG_SKIP_MAIN_REGIONS | FLAG_SKIP_LAYOUT_CHECK, UPDX_RESULT_SUCCESS, kValidated},
    {"volume missing, board check skipped", R"({"omitVolumes": ["0x800000"]})",
     FLAG_SKIP_MAIN_REGIONS | FLAG_SKIP_BOARD_CHECK, UPDX_RESULT_SUCCESS, kValidated},
};

// The row with both a wrong project and a wrong model pins the order of the checks, because only
// the first mismatch may give the code.
TEST(BoardStage, TagBlockAndLayoutChecksGiveTheirCodesInOrder)
{
    BuiltInBoardCapsule();
    for (const TagCase &c : kTagCases) {
        SCOPED_TRACE(c.name);
        InFreshProcess([&c] {
            sim::Board &board = StartBoard(std::string(R"("flash": )") + c.flashSection);
            std::vector<uint8_t> capsule = BuiltInBoardCapsule();
            // Without FLAG_LIBRARY_FLASH, kind D is the one caller kind whose validation run also
            // requests the verification, so the capsule stage runs in full before the board stage.
            UPDX_caller_id = UPDX_CALLER_KIND_D;
            // Whatever the start of the board logged is dropped, so the port and CMOS checks below
            // see the call alone.
            board.Log().Clear();
            EXPECT_EQ(UPDX_check_bios_image(capsule.data(), 0, c.flags), c.code);
            EXPECT_STREQ(UPDX_message, c.message);
            // A refusal in the board stage must come before the flash steps, so there may be no
            // port 0x80 write, no CMOS write and no counted block, even though a validation run
            // would count blocks later.
            if (c.code != UPDX_RESULT_SUCCESS) {
                EXPECT_TRUE(PortWrites(board, 0x80).empty()) << "nothing of the flash steps";
                EXPECT_TRUE(CmosWrites(board).empty());
                EXPECT_EQ(UPDX_block_count, 0);
            }
        });
    }
}

} // namespace
