// Every exported call of the update library with each of its mappings,
// allocations and SMIs failed in turn: each run returns a documented code
// with a terminated status text, leaves nothing mapped or allocated but the
// secure-flash buffers the library keeps, writes the host's buffers only
// where the flow does, and never leaves the flash-in-progress marker set.
#include "include/romwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "romwriter/tests/update_scenario.h"
#include "sim/devices/cmos/cmos.h"
#include "tests/robustness/fault_sweep.h"
#include "tests/support/board_scenario.h"

namespace {

constexpr std::uint32_t kCapsuleResults[] = {UPDX_RESULT_SUCCESS,
                                             UPDX_RESULT_WRONG_PROJECT,
                                             UPDX_RESULT_WRONG_MODEL,
                                             UPDX_RESULT_WRONG_CUSTOMER,
                                             UPDX_RESULT_UPDATE_REFUSED,
                                             UPDX_RESULT_WRONG_LAYOUT,
                                             UPDX_RESULT_NO_TAG_BLOCK,
                                             UPDX_RESULT_FLASH_WINDOW,
                                             UPDX_RESULT_TOP_WINDOW,
                                             UPDX_RESULT_SECURE_FLASH_SETUP,
                                             UPDX_RESULT_DATA_BUFFER_ADDRESS,
                                             UPDX_RESULT_COMMAND_BLOCK_ADDRESS,
                                             UPDX_RESULT_DATA_BUFFER_MAPPING,
                                             UPDX_RESULT_COMMAND_BLOCK_MAPPING,
                                             UPDX_RESULT_NOT_A_CAPSULE,
                                             UPDX_RESULT_CAPSULE_NOT_LOADED,
                                             UPDX_RESULT_SECURITY_REFUSED,
                                             UPDX_RESULT_BAD_IMAGE_OFFSET,
                                             UPDX_RESULT_FLASH_ERRORS};
constexpr std::uint32_t kBackupResults[] = {UPDX_RESULT_SUCCESS,
                                            UPDX_RESULT_FLASH_WINDOW,
                                            UPDX_RESULT_TOP_WINDOW,
                                            UPDX_RESULT_SECURE_FLASH_SETUP,
                                            UPDX_RESULT_DATA_BUFFER_ADDRESS,
                                            UPDX_RESULT_COMMAND_BLOCK_ADDRESS,
                                            UPDX_RESULT_DATA_BUFFER_MAPPING,
                                            UPDX_RESULT_COMMAND_BLOCK_MAPPING,
                                            UPDX_RESULT_BACKUP_REFUSED};

// The secure-flash buffers (policy, chunk request, chunk, verification),
// kept mapped, and allocated where the firmware names none, for the life
// of the process.
const std::vector<std::uint32_t> kKeptBuffers = {512, 256, 0x10000, 256, 512, 256, 0x10000, 256};

// What the flow may change in the host's capsule: the "BSA_" region it
// carries data into and the "SICF" area it merges (image offsets).
struct Span {
    std::uint32_t offset, size;
};
constexpr Span kWrittenInCapsule[] = {{0xA90000, 0x40000}, {0x864000, 0x4000}};
constexpr std::uint32_t kImageOffset = UPDX_CAPSULE_SIZE - UPDX_IMAGE_SIZE;
constexpr std::uint8_t kFlashMarker = 0x6E;
constexpr std::uint8_t kFlashing = 0x5A;

bool Documented(std::uint32_t result, const std::uint32_t *begin, const std::uint32_t *end)
{
    return std::find(begin, end, result) != end;
}

// Offset of the first byte of after that differs from before outside the
// spans the flow may write, or -1.
long ChangedOutsideTheFlow(const std::vector<std::uint8_t> &before, const std::vector<std::uint8_t> &after)
{
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i])
            continue;
        const bool allowed =
            std::any_of(std::begin(kWrittenInCapsule), std::end(kWrittenInCapsule), [&](Span s) {
                return i >= kImageOffset + s.offset && i < kImageOffset + s.offset + s.size;
            });
        if (!allowed)
            return static_cast<long>(i);
    }
    return -1;
}

void ExpectCommonEnd(sim::Board &board)
{
    EXPECT_NE(std::memchr(UPDX_message, 0, sizeof UPDX_message), nullptr) << "status text not terminated";
    EXPECT_NE(board.Get<sim::Cmos>().Byte(kFlashMarker), kFlashing) << "flash-in-progress marker left set";
    ExpectNothingLeftHeld(board, kKeptBuffers);
}

struct UpdateCall {
    const char *name;
    std::uint16_t caller;
    std::uint32_t flags;
    // Validation first (unfaulted), as a host does before an update run.
    bool updateRun;
};

std::vector<std::uint8_t> &Capsule()
{
    static std::vector<std::uint8_t> capsule;
    return capsule;
}

SweepOperation CapsuleOperation(const UpdateCall &call)
{
    return {call.name,
            [call](sim::Board &) {
                StartBoard().SetStrict(false);
                Capsule() = BuiltInBoardCapsule();
                UPDX_caller_id = call.caller;
                if (call.updateRun) {
                    ASSERT_EQ(UPDX_check_bios_image(Capsule().data(), 0, call.flags), UPDX_RESULT_SUCCESS);
                }
            },
            [call](sim::Board &board, const std::optional<Fault> &fault) {
                const std::vector<std::uint8_t> before = Capsule();
                const std::uint32_t result = call.updateRun
                                                 ? UPDX_update_bios_firmware(Capsule().data(), 0, call.flags)
                                                 : UPDX_check_bios_image(Capsule().data(), 0, call.flags);
                if (!fault) {
                    EXPECT_EQ(result, UPDX_RESULT_SUCCESS) << UPDX_message;
                }
                EXPECT_TRUE(Documented(result, std::begin(kCapsuleResults), std::end(kCapsuleResults)))
                    << std::hex << result;
                EXPECT_EQ(ChangedOutsideTheFlow(before, Capsule()), -1) << "capsule written outside the flow";
                ExpectCommonEnd(board);
            }};
}

const UpdateCall kUpdateCalls[] = {
    {"check_bios_image", UPDX_CALLER_KIND_A, 0, false},
    {"update_bios_firmware_library_flash", UPDX_CALLER_KIND_A,
     FLAG_LIBRARY_FLASH | FLAG_SKIP_MAIN_REGIONS | FLAG_SET_FTM_ACTIVE, true},
    {"update_bios_firmware_sicf_region", UPDX_CALLER_KIND_A,
     FLAG_LIBRARY_FLASH | FLAG_SKIP_MAIN_REGIONS | FLAG_REWRITE_SICF_REGION | FLAG_REWRITE_BSA_REGION, true},
};

class UpdateLibrarySweep : public ::testing::TestWithParam<UpdateCall> {};

TEST_P(UpdateLibrarySweep, EveryFailedStepEndsAsDocumented)
{
    SweepFaults(CapsuleOperation(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Calls, UpdateLibrarySweep, ::testing::ValuesIn(kUpdateCalls),
                         [](const auto &call) { return std::string(call.param.name); });

// The backup: the buffer receives the flash and the size its length only on
// success; on failure neither changes.
TEST(UpdateLibrarySweepBackup, EveryFailedStepEndsAsDocumented)
{
    static std::vector<std::uint8_t> buffer;
    const SweepOperation backup{
        "get_bios_image",
        [](sim::Board &) {
            StartBoard(kNoPolicySections).SetStrict(false);
            buffer.assign(UPDX_IMAGE_SIZE, 0xA5);
        },
        [](sim::Board &board, const std::optional<Fault> &fault) {
            std::uint32_t size = UPDX_IMAGE_SIZE + 1;
            const std::uint32_t result = UPDX_get_bios_image(buffer.data(), &size);
            if (!fault) {
                EXPECT_EQ(result, UPDX_RESULT_SUCCESS) << UPDX_message;
            }
            EXPECT_TRUE(Documented(result, std::begin(kBackupResults), std::end(kBackupResults)))
                << std::hex << result;
            if (result == UPDX_RESULT_SUCCESS) {
                EXPECT_EQ(size, UPDX_IMAGE_SIZE);
                EXPECT_TRUE(buffer == InstalledImage()) << "the backup differs from the flash";
            } else {
                EXPECT_EQ(size, UPDX_IMAGE_SIZE + 1) << "size written on failure";
                EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) {
                    return b == 0xA5;
                })) << "buffer written on failure";
            }
            ExpectCommonEnd(board);
        }};
    SweepFaults(backup);
}

// The version query touches nothing: no step to fail, and it stays 1.
TEST(UpdateLibrarySweepVersion, TakesNoFallibleStep)
{
    const SweepOperation version{"check_bios_sw_version", [](sim::Board &) { StartBoard().SetStrict(false); },
                                 [](sim::Board &board, const std::optional<Fault> &) {
                                     EXPECT_EQ(UPDX_check_bios_sw_version(), 1u);
                                     ExpectNothingLeftHeld(board);
                                 },
                                 SweepOperation::Expect::kNoStep};
    SweepFaults(version);
}

} // namespace
