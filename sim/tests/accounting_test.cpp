/*
 * Checks the board's bookkeeping of physical mappings and allocations: what is still open, and
 * which releases were refused. A mapping is closed by its handle and pointer together, an
 * allocation by the release value handed out with it. Reports are taken while resources are open
 * and again after their release. The test that provokes errors must also take them from the board,
 * or the fixture would fail it at teardown.
 */
#include <cstdint>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"

namespace {

using AccountingTest = BoardTest;

TEST_F(AccountingTest, OpenMappingsAndAllocationsAreListedUntilReleased)
{
    uintptr_t h1 = 0, h2 = 0, release = 0;
    void *a = MapPhysToLin(0xE0000000, 0x100, &h1);
    void *b = MapPhysToLin(0xE0001000, 0x20, &h2);
    uintptr_t block = AllocatePhysMemory(0x3000, &release);

    sim::AccountingReport open = TheBoard().Accounting();
    ASSERT_EQ(open.openMappings.size(), 2u);
    EXPECT_EQ(open.openMappings[0].physical, 0xE0000000u);
    EXPECT_EQ(open.openMappings[1].length, 0x20u);
    ASSERT_EQ(open.openAllocations.size(), 1u);
    EXPECT_EQ(open.openAllocations[0].physical, block);
    EXPECT_EQ(open.openAllocations[0].size, 0x3000u);
    EXPECT_FALSE(open.Clean());

    UnmapPhysicalMemory(h1, a);
    UnmapPhysicalMemory(h2, b);
    FreePhysMemory(release);
    EXPECT_TRUE(TheBoard().Accounting().Clean());
}

TEST_F(AccountingTest, BadUnmapsAndDoubleFreesAreCountedErrors)
{
    uintptr_t handle = 0, release = 0;
    auto *bytes = static_cast<std::uint8_t *>(MapPhysToLin(0xE0000000, 0x100, &handle));
    UnmapPhysicalMemory(handle + 1000, bytes); // unknown handle
    UnmapPhysicalMemory(handle, bytes + 1);    // right handle, wrong pointer
    EXPECT_EQ(TheBoard().Accounting().openMappings.size(), 1u) << "a bad unmap releases nothing";
    UnmapPhysicalMemory(handle, bytes);
    UnmapPhysicalMemory(handle, bytes); // twice

    AllocatePhysMemory(0x1000, &release);
    FreePhysMemory(release);
    FreePhysMemory(release);
    FreePhysMemory(0x70000000); // an address is not a release value

    sim::AccountingReport result = TheBoard().Accounting();
    // Three bad unmaps: the unknown handle, the wrong pointer and the repeat. Two bad frees: the
    // repeat and the plain address. Together they give the five errors.
    EXPECT_EQ(result.badUnmaps, 3u);
    EXPECT_EQ(result.badFrees, 2u);
    EXPECT_EQ(result.errors.size(), 5u);
    EXPECT_EQ(TheBoard().TakeErrors(), result.errors);
    EXPECT_TRUE(result.openMappings.empty());
    EXPECT_TRUE(result.openAllocations.empty());
    EXPECT_FALSE(result.Clean());
    // Refused unmaps are logged too, so there are four in call order: index 0 is the unknown
    // handle, index 2 the one valid unmap.
    const auto unmaps = TheBoard().Log().Select({sim::AccessKind::kUnmap});
    ASSERT_EQ(unmaps.size(), 4u);
    EXPECT_TRUE(unmaps[0].failed);
    EXPECT_FALSE(unmaps[2].failed);
}

} // namespace
