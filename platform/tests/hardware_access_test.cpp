// The wrappers against the simulated board: each makes exactly one call of
// the hardware-access library with the arguments the callers rely on.
#include "platform/hardware_access.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/board_scenario.h"

namespace {

TEST(HwaccWrappers, PortWrappersMakeOneAccessOfTheirSize)
{
    sim::Board &board = StartBoard(R"("ports": [{"port": "0x680", "value": "0x5A"}, {"port": "0xCF8", "value": "0x12345678", "size": 4}])");
    EXPECT_EQ(ReadPortByte(0x680), 0x5A);
    EXPECT_EQ(ReadPortDword(0xCF8), 0x12345678u);
    // The value is wider than the port access on purpose: only 0x90, the low byte of 0x1290, may
    // arrive in the log.
    WritePortByte(0x680, 0x1290);
    // Comparing the whole log, not single entries, also catches an extra access or one of the
    // wrong size.
    EXPECT_EQ(board.Log().Records(), (std::vector<sim::AccessRecord>{
                                         sim::PortRead(0x680, 1, 0x5A),
                                         sim::PortRead(0xCF8, 4, 0x12345678),
                                         sim::PortWrite(0x680, 1, 0x90),
                                     }));
    ExpectBoardClean(board);
}

TEST(HwaccWrappers, MapAndUnmapPassArgumentsThrough)
{
    sim::Board &board = StartBoard();
    uintptr_t handle = 0;
    void *linear = MapPhysical(0xE0000, 0x20000, &handle);
    ASSERT_NE(linear, nullptr);
    UnmapPhysical(handle, linear);
    const auto &records = board.Log().Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, sim::AccessKind::kMap);
    EXPECT_EQ(records[0].address, 0xE0000u);
    EXPECT_EQ(records[0].length, 0x20000u);
    // The map record carries the handle given to the caller, and the unmap record below must carry
    // the same one. That pairing is what lets the board match a release to its mapping.
    EXPECT_EQ(records[0].value, handle);
    EXPECT_EQ(records[1].kind, sim::AccessKind::kUnmap);
    EXPECT_EQ(records[1].value, handle);
    ExpectBoardClean(board);
}

TEST(HwaccWrappers, ARefusedMappingIsNull)
{
    sim::Board &board = StartBoard();
    // Refuses the first mapping call. Nothing was mapped, so there is nothing to unmap, and the
    // board must still come out clean without an UnmapPhysical call.
    board.Faults().FailMapping(sim::CallWindow::At(1));
    uintptr_t handle = 0;
    EXPECT_EQ(MapPhysical(0x1000, 4, &handle), nullptr);
    ExpectBoardClean(board);
}

} // namespace
