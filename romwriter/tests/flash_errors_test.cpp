// Erase and write errors the firmware reports: the run goes on to its end
// with the POST codes of each failure, and ends with its own failure code
// and text instead of success; "FTMActiveFlag" is set only after a run
// that completed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <utility>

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
    // Blocks the flash took: 96 NVRAM erases, then region 6 (96 blocks) and
    // the merged "SICF" area (4) erased and written.
    size_t erased, written;
};

constexpr uint32_t kFailingBlock = 0x831000;

constexpr ErrorCase kErrorCases[] = {
    {"every write", true, true, 0xDD, 96 + 4, 196, 0},
    {"one erase", false, false, 0xCC, 2, 194, 100}, // the NVRAM erase and the rewrite's erase
    {"one write", true, false, 0xDD, 1, 196, 99},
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
                faults.FailWriteAt(kFailingBlock);
            else
                faults.FailEraseAt(kFailingBlock);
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
            const sim::FlashChip &chip = board.Get<sim::FlashChip>();
            const std::vector<uint32_t> erased = chip.Erased(), written = chip.Written();
            EXPECT_EQ(erased.size(), c.erased);
            EXPECT_EQ(written.size(), c.written);
            const std::vector<uint32_t> &failedIn = c.writes ? written : erased;
            EXPECT_EQ(std::count(failedIn.begin(), failedIn.end(), kFailingBlock), 0) << "the failed block is not taken";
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

// Erase and write fill the command block, status byte included, so that a
// byte an earlier request left cannot fail them; begin, clear NVRAM and end
// are sent with the block as it stands. Stand-ins for the five requests
// note the status byte each finds and leave their own request value there.
TEST(FlashErrors, OnlyEraseAndWriteClearTheStatusByte)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        std::vector<uint8_t> capsule = CapsuleOf(InstalledImage());
        UPDX_caller_id = UPDX_CALLER_KIND_D;
        std::vector<std::pair<uint8_t, uint8_t>> seen; // request, status byte found
        for (const uint8_t request : {uint8_t{0x20}, uint8_t{0x21}, uint8_t{0x22}, uint8_t{0x23}, uint8_t{0x24}}) {
            board.Get<sim::SmiDispatcher>().Register(
                request, "stand-in that leaves its value behind", [&board, &seen, request](const sim::SmiContext &c) {
                    const uint64_t commandBlock = c.registers->word[1];
                    seen.emplace_back(request, uint8_t(board.Memory().ReadValue(commandBlock + 16, 1)));
                    board.Memory().WriteValue(commandBlock + 16, 1, request);
                });
        }
        ASSERT_EQ(UPDX_check_bios_image(capsule.data(), 0, FLAG_CLEAR_NVRAM), UPDX_RESULT_SUCCESS);
        ASSERT_EQ(seen.size(), 1u) << "the validation run's clear NVRAM only";
        UPDX_update_bios_firmware(capsule.data(), 0, FLAG_CLEAR_NVRAM);
        ASSERT_GT(seen.size(), 4u);
        EXPECT_EQ(seen[1], (std::pair<uint8_t, uint8_t>{0x20, 0x21})) << "begin finds what clear NVRAM left";
        EXPECT_EQ(seen[2], (std::pair<uint8_t, uint8_t>{0x21, 0x20})) << "clear NVRAM finds what begin left";
        EXPECT_EQ(seen.back(), (std::pair<uint8_t, uint8_t>{0x24, 0x23})) << "end finds what the last write left";
        for (size_t i = 3; i + 1 < seen.size(); ++i) {
            ASSERT_TRUE(seen[i].first == 0x22 || seen[i].first == 0x23) << i;
            ASSERT_EQ(seen[i].second, 0) << "request " << i << " (0x" << std::hex << int(seen[i].first) << ")";
        }
    });
}

} // namespace
