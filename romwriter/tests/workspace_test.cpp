// Opening the update workspace: every step's failure with its code and the
// text "Driver shell error.", with everything the opening had taken
// released again (only the secure-flash buffers stay, for the process).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "include/romwriter.h"

#include "romwriter/tests/update_scenario.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

enum class Fault { kMapping, kAllocation };

struct OpeningCase {
    const char *name;
    const char *sections; // over the built-in board
    Fault fault;
    uint32_t nth;
    uint32_t code;
    bool secureFlashKept; // its buffers set up before the failing step
};

constexpr const char *kNoAsfh = R"("acpi": {"dsdt": {"omitNames": ["ASFH"]}})";

// Mappings in order: flash window, top window, FADT buffer, DSDT header,
// DSDT, descriptor (when "ASFH" is there), the four secure-flash buffers,
// the flash data buffer, the command block. Allocations: FADT buffer, then
// without "ASFH" the four secure-flash buffers, the data buffer and the
// command block.
constexpr OpeningCase kOpeningCases[] = {
    {"flash window", "", Fault::kMapping, 1, UPDX_RESULT_FLASH_WINDOW, false},
    {"top window", "", Fault::kMapping, 2, UPDX_RESULT_TOP_WINDOW, false},
    {"secure-flash policy buffer", "", Fault::kMapping, 7, UPDX_RESULT_SECURE_FLASH_SETUP, false},
    {"secure-flash verify buffer", "", Fault::kMapping, 10, UPDX_RESULT_SECURE_FLASH_SETUP, false},
    {"secure-flash chunk allocation", kNoAsfh, Fault::kAllocation, 4, UPDX_RESULT_SECURE_FLASH_SETUP, false},
    {"data buffer allocation", kNoAsfh, Fault::kAllocation, 6, UPDX_RESULT_DATA_BUFFER_ADDRESS, true},
    {"command block allocation", kNoAsfh, Fault::kAllocation, 7, UPDX_RESULT_COMMAND_BLOCK_ADDRESS, true},
    {"data buffer mapping", "", Fault::kMapping, 11, UPDX_RESULT_DATA_BUFFER_MAPPING, true},
    {"command block mapping", "", Fault::kMapping, 12, UPDX_RESULT_COMMAND_BLOCK_MAPPING, true},
    {"command block mapping, own buffers", kNoAsfh, Fault::kMapping, 11, UPDX_RESULT_COMMAND_BLOCK_MAPPING, true},
};

std::vector<uint32_t> SortedLengths(const std::vector<sim::Mapping> &mappings)
{
    std::vector<uint32_t> lengths;
    for (const sim::Mapping &m : mappings)
        lengths.push_back(m.length);
    std::sort(lengths.begin(), lengths.end());
    return lengths;
}

TEST(UpdateWorkspace, EveryOpeningFailureHasItsCodeAndLeavesNothingBehind)
{
    for (const OpeningCase &c : kOpeningCases) {
        SCOPED_TRACE(c.name);
        InFreshProcess([&c] {
            sim::Board &board = StartBoard(c.sections);
            if (c.fault == Fault::kMapping)
                board.Faults().FailMapping(sim::CallWindow::At(c.nth));
            else
                board.Faults().FailAllocation(sim::CallWindow::At(c.nth));
            UPDX_caller_id = UPDX_CALLER_KIND_D;
            std::vector<uint8_t> capsule(UPDX_CAPSULE_SIZE);
            EXPECT_EQ(UPDX_update_bios_firmware(capsule.data(), 0, 0), c.code);
            EXPECT_STREQ(UPDX_message, "Driver shell error.");
            EXPECT_TRUE(ServiceSmis(board).empty()) << "nothing is asked of the firmware";
            const sim::AccountingReport report = board.Accounting();
            EXPECT_EQ(report.badUnmaps, 0u);
            EXPECT_EQ(report.badFrees, 0u);
            const bool ownBuffers = c.sections[0] != 0;
            if (c.secureFlashKept) {
                EXPECT_EQ(SortedLengths(report.openMappings), (std::vector<uint32_t>{256, 256, 512, 0x10000}));
                EXPECT_EQ(report.openAllocations.size(), ownBuffers ? 4u : 0u);
            } else {
                EXPECT_TRUE(report.openMappings.empty());
                EXPECT_TRUE(report.openAllocations.empty());
            }
            board.TakeErrors();
        });
    }
}

} // namespace
