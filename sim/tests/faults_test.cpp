/*
 * Arms faults on the board and checks that the hardware access calls fail, or are overridden, just
 * where they should. Faults are chosen by call count, by address range, by length or by port, and
 * they stay armed until cleared or until the board is reset. The helpers release what they obtain
 * at once, so a case can repeat a call without leaving mappings or blocks behind. Results are
 * judged from the caller's return values, the device state and the access log.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "sim/devices/latch/latch_device.h"
#include "include/hwacc.h"
#include "include/kernel32.h"

namespace {

using ::testing::ElementsAre;
using FaultsTest = BoardTest;

// Maps and unmaps at once; true when the mapping was granted.
bool mapOnce(std::uint64_t physical, std::uint32_t length = 16)
{
    // The handle is needed for the unmap along with the pointer, and a refused mapping has nothing
    // to release.
    uintptr_t handle = 0;
    void *bytes = MapPhysToLin(static_cast<uintptr_t>(physical), length, &handle);
    if (bytes) {
        UnmapPhysicalMemory(handle, bytes);
    }
    return bytes != nullptr;
}

bool allocateOnce(std::uint32_t size = 0x1000)
{
    uintptr_t release = 0;
    // A zero physical address means failure; the separate release value is what FreePhysMemory
    // takes.
    uintptr_t physical = AllocatePhysMemory(size, &release);
    if (physical) {
        FreePhysMemory(release);
    }
    return physical != 0;
}

// One row of the table: arm sets the fault, and call is then repeated once for each entry in
// expected.
struct CountedFaultCase {
    std::string name;
    std::function<void(sim::AccessFaults &)> arm;
    std::function<bool()> call; // true: the call succeeded
    std::vector<bool> expected;
};

class CountedFaultTest : public BoardTest, public ::testing::WithParamInterface<CountedFaultCase> {};

TEST_P(CountedFaultTest, FailsExactlyTheArmedCallsCountedFromArming)
{
    const auto &param = GetParam();
    // With the third mapping armed, this extra call makes the failure the fourth mapping overall;
    // counting it would move the failure to the second result.
    param.call(); // before arming: not counted
    param.arm(TheBoard().Faults());
    std::vector<bool> results;
    for (std::size_t i = 0; i < param.expected.size(); ++i) {
        results.push_back(param.call());
    }
    EXPECT_EQ(results, param.expected);
    // Refused calls must not be booked as open mappings or blocks, and granted ones must have been
    // released.
    EXPECT_TRUE(TheBoard().Accounting().Clean());
}

// CallWindow::At takes the first failing call, counted from 1, and optionally how many fail in a
// row: At(2, 2) refuses calls 2 and 3 and lets call 4 through.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CountedFaultTest,
    ::testing::Values(CountedFaultCase{"ThirdMapping",
                                       [](sim::AccessFaults &f) { f.FailMapping(sim::CallWindow::At(3)); },
                                       [] { return mapOnce(0x1000); },
                                       {true, true, false, true}},
                      CountedFaultCase{"SecondAndThirdMapping",
                                       [](sim::AccessFaults &f) { f.FailMapping(sim::CallWindow::At(2, 2)); },
                                       [] { return mapOnce(0x1000); },
                                       {true, false, false, true}},
                      CountedFaultCase{"FirstAllocation",
                                       [](sim::AccessFaults &f) { f.FailAllocation(sim::CallWindow::At(1)); },
                                       [] { return allocateOnce(); },
                                       {false, true, true}},
                      CountedFaultCase{
                          "EveryAllocation",
                          [](sim::AccessFaults &f) { f.FailAllocation(sim::CallWindow::Always()); },
                          [] { return allocateOnce(); },
                          {false, false, false}}),
    [](const auto &testCase) { return testCase.param.name; });

TEST_F(FaultsTest, MappingRangeFaultRefusesEveryMappingThatTouchesIt)
{
    // Both bounds are inclusive. A mapping of 0x20 bytes at 0xFED3FFF0 reaches 0xFED4000F and is
    // refused; one of 0x10 bytes ends at 0xFED3FFFF and passes.
    TheBoard().Faults().FailMappingRange(0xFED40000, 0xFED40FFF);
    EXPECT_FALSE(mapOnce(0xFED40800));
    EXPECT_FALSE(mapOnce(0xFED3FFF0, 0x20)) << "overlaps the start";
    EXPECT_TRUE(mapOnce(0xFED3FFF0, 0x10)) << "ends just before";
    EXPECT_TRUE(mapOnce(0xFED41000));
    const auto maps = TheBoard().Log().Select({sim::AccessKind::kMap});
    // Refused mappings are logged too, so all four calls appear. The assertion guards the indexing
    // below.
    ASSERT_EQ(maps.size(), 4u);
    EXPECT_TRUE(maps[0].failed);
    EXPECT_EQ(maps[0].note, "fault: mapping refused");
}

TEST_F(FaultsTest, LengthFaultRefusesOnlyMappingsLongerThanTheLimit)
{
    TheBoard().Faults().FailMappingsLongerThan(0x10000);
    EXPECT_TRUE(mapOnce(0x1000, 0x10000)) << "exactly the limit";
    EXPECT_FALSE(mapOnce(0x1000, 0x10001));
    EXPECT_TRUE(mapOnce(0x7FF00000, 36));
    TheBoard().Faults().Clear();
    // The same request was refused above, so its success shows that Clear removed the limit.
    EXPECT_TRUE(mapOnce(0x1000, 0x10001));
}

TEST_F(FaultsTest, AllocationRangeFaultRefusesBlocksPlacedThere)
{
    // First and last address are equal, so the range is a single address, and a block that covers
    // it is refused.
    TheBoard().Faults().FailAllocationRange(sim::PhysAllocator::kDefaultBase,
                                            sim::PhysAllocator::kDefaultBase);
    // A marker value that the failed call must leave untouched.
    uintptr_t release = 0xDEAD;
    EXPECT_EQ(AllocatePhysMemory(0x1000, &release), 0u);
    EXPECT_EQ(release, 0xDEADu) << "nothing stored on failure";
}

TEST_F(FaultsTest, ForcedPortReadOverridesTheDeviceForItsWindow)
{
    TheBoard().Get<sim::LatchDevice>().Set(0x80, 0x11);
    TheBoard().Faults().ForcePortRead(0x80, 0xAB, sim::CallWindow::At(2));
    std::vector<std::uint32_t> values;
    for (int i = 0; i < 3; ++i) {
        std::uint32_t value = 0;
        GetPortVal(0x80, &value, 1);
        values.push_back(value);
    }
    // The third read returns 0x11 again: the forced value replaces the result of the second read
    // and does not change the latch.
    EXPECT_THAT(values, ElementsAre(0x11u, 0xABu, 0x11u));
}

TEST_F(FaultsTest, DroppedPortWritesNeverReachTheDeviceButAreLogged)
{
    TheBoard().Faults().DropPortWrites(0x80);
    SetPortVal(0x80, 0x55, 1);
    // The register variant of the port write must be dropped as well, so both paths are exercised.
    SetPortValReg(0x80, 0x66, 1, HwaccRegisterImage{});
    EXPECT_EQ(TheBoard().Get<sim::LatchDevice>().Value(0x80), 0x00);
    ASSERT_EQ(TheBoard().Log().Records().size(), 2u);
    EXPECT_EQ(TheBoard().Log().Records()[0].note, "fault: write dropped");
}

TEST_F(FaultsTest, MissingFirmwareTableServiceAndResetClearsEveryFault)
{
    void *os = LoadLibraryA("KERNEL32.DLL");
    ASSERT_NE(os, nullptr);
    TheBoard().FirmwareTables().SetAvailable(false);
    TheBoard().Faults().FailMapping(sim::CallWindow::Always());
    TheBoard().Faults().DropPortWrites(0x80);
    EXPECT_EQ(GetProcAddress(os, "GetSystemFirmwareTable"), nullptr);
    // Another export still resolves, which shows that the missing service is not caused by a bad
    // module handle.
    EXPECT_NE(GetProcAddress(os, "Sleep"), nullptr);
    EXPECT_FALSE(mapOnce(0x1000));

    // Reset undoes the table setting as well as both armed faults; each is checked again below,
    // with the module handle obtained before it.
    TheBoard().Reset();
    EXPECT_NE(GetProcAddress(os, "GetSystemFirmwareTable"), nullptr);
    EXPECT_TRUE(mapOnce(0x1000));
    SetPortVal(0x80, 0x55, 1);
    EXPECT_EQ(TheBoard().Get<sim::LatchDevice>().Value(0x80), 0x55);
}

} // namespace
