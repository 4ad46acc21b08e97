// The descriptor search by ACPI name: a name object anywhere in the DSDT
// (no alignment, the integer prefix not examined), no match near the end,
// and every buffer and mapping of the search released.
#include "romwriter/firmware_descriptor.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/devices/acpi/acpi_tables.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

std::vector<sim::AccessRecord> Kind(sim::Board &board, sim::AccessKind kind)
{
    return board.Log().Select({kind});
}

TEST(DescriptorLookup, WithoutTheNameFindsNothingAndReleasesEverything)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard(R"("acpi": {"dsdt": {"omitNames": ["ASFH", "ANVM"]}})");
        const uint32_t dsdt = board.Get<sim::AcpiTables>().Table("DSDT")->address;
        DescriptorLookup lookup;
        EXPECT_EQ(lookup.Find("ASFH", 32), nullptr);
        lookup.Release();
        // A 4096-byte FADT buffer of physical memory, the DSDT header, then
        // the whole DSDT.
        const auto allocations = Kind(board, sim::AccessKind::kAllocate);
        ASSERT_EQ(allocations.size(), 1u);
        EXPECT_EQ(allocations[0].length, 4096u);
        std::vector<uint32_t> dsdtMaps;
        for (const sim::AccessRecord &r : Kind(board, sim::AccessKind::kMap)) {
            if (r.address == dsdt)
                dsdtMaps.push_back(r.length);
        }
        ASSERT_EQ(dsdtMaps.size(), 2u);
        EXPECT_EQ(dsdtMaps[0], 36u);
        EXPECT_GT(dsdtMaps[1], 36u);
        ExpectBoardClean(board);
    });
}

TEST(DescriptorLookup, FindsANameTheProfileAddsAndMapsItsDescriptor)
{
    InFreshProcess([] {
        sim::Board &board =
            StartBoard(R"("acpi": {"dsdt": {"names": {"ASFH": "0x000F4000"}}})");
        DescriptorLookup lookup;
        EXPECT_NE(lookup.Find("ASFH", 32), nullptr);
        const auto maps = Kind(board, sim::AccessKind::kMap);
        ASSERT_FALSE(maps.empty());
        EXPECT_EQ(maps.back().address, 0xF4000u);
        EXPECT_EQ(maps.back().length, 32u);
        lookup.Release();
        ExpectBoardClean(board);
    });
}

TEST(DescriptorLookup, FailuresOfTheFadtBufferEndTheSearchWithNothingLeft)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        board.Faults().FailAllocation(sim::CallWindow::At(1));
        DescriptorLookup lookup;
        EXPECT_EQ(lookup.Find("ASFH", 32), nullptr);
        lookup.Release();
        board.Faults().Clear();
        board.Faults().FailMapping(sim::CallWindow::At(1));
        EXPECT_EQ(lookup.Find("ASFH", 32), nullptr);
        lookup.Release();
        ExpectBoardClean(board);
    });
}

} // namespace
