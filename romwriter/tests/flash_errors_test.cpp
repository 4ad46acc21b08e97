// Erase and write errors the firmware reports: the run goes on to its end
// with the POST codes of each failure, and ends with its own failure code
// and text instead of success; "FTMActiveFlag" is set only after a run
// that completed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/romwriter.h"

#include "romwriter/tests/update_scenario.h"
#include "sim/devices/flash/flash_chip.h"
#include "sim/devices/smi/smi_dispatcher.h"
#include "include/simboard_control.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

// The value of "FTMActiveFlag" in the firmware's store, or -1 without it.
int FtmActiveFlag()
{
    int value = -1;
    SimBoard_ForEachVariable(
        [](const SimBoardVariable *v, void *context) {
            const std::u16string name(reinterpret_cast<const char16_t *>(v->name));
            if (name == u"FTMActiveFlag" && v->size >= 1)
                *static_cast<int *>(context) = v->data[0];
        },
        &value);
    return value;
}

struct ErrorCase {
    const char *name;
    bool writes;  // else erases
    bool always;  // else one block of region 6
    uint8_t post; // per failed request
    size_t failures;
};

constexpr ErrorCase kErrorCases[] = {
    {"every write", true, true, 0xDD, 96 + 4},
    {"one erase", false, false, 0xCC, 2}, // the NVRAM erase and the rewrite's erase
    {"one write", true, false, 0xDD, 1},
};

TEST(FlashErrors, RunGoesToItsEndAndReportsFailureNotSuccess)
{
    for (const ErrorCase &c : kErrorCases) {
        SCOPED_TRACE(c.name);
        InFreshProcess([&c] {
            sim::Board &board = StartBoard();
            std::vector<uint8_t> capsule = CapsuleOf(InstalledImage());
            UPDX_caller_id = UPDX_CALLER_KIND_D;
            ASSERT_EQ(FtmActiveFlag(), 0) << "the board's store starts with the flag clear";
            ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, FLAG_SET_FTM_ACTIVE), UPDX_RESULT_SUCCESS);
            auto &faults = board.Get<sim::FlashChip>().Faults();
            if (c.writes && c.always)
                faults.FailWrites();
            else if (c.writes)
                faults.FailWriteAt(0x831000);
            else
                faults.FailEraseAt(0x831000);
            board.Log().Clear();
            EXPECT_EQ(UPDX_update_bios_firmware(capsule.data(), 0, FLAG_SET_FTM_ACTIVE),
                      UPDX_RESULT_FLASH_ERRORS);
            EXPECT_STREQ(UPDX_message, "BIOS update failed: the firmware reported flash errors. ");
            const std::vector<uint8_t> posts = PortWrites(board, 0x80);
            EXPECT_EQ(CountOf(posts, c.post), c.failures);
            ASSERT_FALSE(posts.empty());
            EXPECT_EQ(posts.back(), 0xFF) << "the flow still reaches its end";
            EXPECT_EQ(ServiceSmis(board).back(), 0x24);
            EXPECT_EQ(CmosWrites(board).back(), (std::pair<uint8_t, uint8_t>{0x6E, 0}));
            EXPECT_EQ(UPDX_block_count, 0);
            EXPECT_EQ(FtmActiveFlag(), 0) << "not set after a failed run";
            EXPECT_TRUE(board.Errors().empty());
        });
    }
}

TEST(FlashErrors, CompletedRunSetsFtmActiveFlagWhenAsked)
{
    InFreshProcess([] {
        StartBoard();
        std::vector<uint8_t> capsule = CapsuleOf(InstalledImage());
        UPDX_caller_id = UPDX_CALLER_KIND_D;
        ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, FLAG_SET_FTM_ACTIVE), UPDX_RESULT_SUCCESS);
        EXPECT_EQ(FtmActiveFlag(), 0) << "not by a validation run";
        ASSERT_EQ(UPDX_update_bios_firmware(capsule.data(), 0, FLAG_SET_FTM_ACTIVE), UPDX_RESULT_SUCCESS);
        EXPECT_EQ(FtmActiveFlag(), 1);
    });
}

// A firmware that answers only failures would leave a failed request's
// status byte in place: every request must start with the byte cleared.
TEST(FlashErrors, EachRequestStartsWithAClearedStatusByte)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        std::vector<uint8_t> capsule = CapsuleOf(InstalledImage());
        UPDX_caller_id = UPDX_CALLER_KIND_D;
        ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, 0), UPDX_RESULT_SUCCESS);
        std::vector<uint32_t> seen;
        for (const uint8_t request : {uint8_t{0x22}, uint8_t{0x23}}) {
            board.Get<sim::SmiDispatcher>().Register(
                request, "stand-in that leaves a failure behind", [&board, &seen](const sim::SmiContext &c) {
                    const uint64_t commandBlock = c.registers->word[1];
                    seen.push_back(uint32_t(board.Memory().ReadValue(commandBlock + 16, 1)));
                    board.Memory().WriteValue(commandBlock + 16, 1, 1);
                });
        }
        UPDX_update_bios_firmware(capsule.data(), 0, 0);
        ASSERT_GT(seen.size(), 1u);
        EXPECT_EQ(seen, std::vector<uint32_t>(seen.size(), 0));
    });
}

} // namespace
