// The package power registers: units, the limit register and its lock, the
// energy counter over virtual time.
#include <cstdint>

#include <gmock/gmock.h>

#include "include/hwacc.h"
#include "sim/tests/board_fixture.h"
#include "sim/devices/package_power/package_power.h"

// A namespace of its own: its helpers' names meet other test files' in a
// unity build.
namespace package_power_test {

namespace {

using PackagePowerTest = BoardTest;

// The two words arrive low half first. The high one is widened to 64 bits before the shift, since
// shifting a 32-bit value by 32 is undefined.
std::uint64_t ReadMsr(std::uint32_t index)
{
    std::uint32_t words[2] = {};
    Hwacc_ReadMSR(index, words);
    return std::uint64_t{words[0]} | std::uint64_t{words[1]} << 32;
}

void WriteMsr(std::uint32_t index, std::uint64_t value)
{
    std::uint32_t words[2] = {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
    Hwacc_WriteMSR(index, words);
}

TEST_F(PackagePowerTest, DefaultRegisters)
{
    // Bits 8 to 12 hold 14, so an energy unit is 1/16384 J, the scale the energy tests use. The
    // low four bits hold 3, so a power unit is 1/8 W: the 0x3E8 in the limit register is 1000
    // units, or 125 W.
    EXPECT_EQ(ReadMsr(0x606), 0xA0E03u);
    EXPECT_EQ(ReadMsr(0x610), 0x000087E8000083E8ull);
    EXPECT_EQ(ReadMsr(0x614), 0x00000FA0014003E8ull);
}

TEST_F(PackagePowerTest, EnergyCounterAdvancesAtThePackagePower)
{
    // 45 W for 2 s at ESU 14: 90 J = 90 x 16384 units.
    const std::uint32_t start = static_cast<std::uint32_t>(ReadMsr(0x611));
    TheBoard().Clock().Advance(2000);
    // Unsigned 32-bit subtraction gives the right difference even if the counter wrapped in
    // between.
    EXPECT_EQ(static_cast<std::uint32_t>(ReadMsr(0x611)) - start, 90u * 16384u);
    TheBoard().Get<sim::PackagePower>().SetPackagePower(sim::Signal::Constant(100));
    TheBoard().Clock().Advance(500);
    // 90 J from before and 100 W for 0.5 s make 140 J; the new power must not be applied to time
    // already counted.
    EXPECT_EQ(static_cast<std::uint32_t>(ReadMsr(0x611)) - start, 140u * 16384u);
    EXPECT_EQ(ReadMsr(0x611) >> 32, 0u) << "only the low 32 bits count";
}

TEST_F(PackagePowerTest, EnergyCounterFollowsAPowerThatVariesOverTime)
{
    TheBoard().Configure(sim::ParseProfile(R"({ "extends": "default", "packagePower": {
        "packageWatts": { "ramp": { "from": 0, "to": 100, "startMs": 0, "durationMs": 1000 } } } })"));
    const std::uint64_t start = TheBoard().Clock().Now();
    const std::uint32_t before = static_cast<std::uint32_t>(ReadMsr(0x611));
    // Ends exactly at the end of the ramp, which needs a clock that has not passed 1000 ms yet.
    TheBoard().Clock().Advance(1000 - start);
    // The ramp's first second: 50 J, less the energy before the first read.
    const double seconds = static_cast<double>(start) / 1000.0;
    // Power at t seconds is 100t watts, so the energy up to t is 50t² joules. A start at 100 ms
    // would leave 50 - 0.5 = 49.5 J.
    const double joules = 50.0 - 0.5 * 100.0 * seconds * seconds;
    EXPECT_NEAR(static_cast<std::uint32_t>(ReadMsr(0x611)) - before, joules * 16384, 1.0);
    EXPECT_DOUBLE_EQ(TheBoard().Get<sim::PackagePower>().PackageWatts(), 100.0);
}

TEST_F(PackagePowerTest, EnergyCounterWrapsAt32Bits)
{
    TheBoard().Configure(sim::ParseProfile(
        R"({ "extends": "default", "packagePower": { "energyStart": "0xFFFF0000", "packageWatts": 50 } })"));
    TheBoard().Clock().Advance(1000); // 50 J = 819200 units
    // 819200 is 0xC8000, so the sum 0x1000B8000 loses its top bit and the counter reads 0xB8000.
    EXPECT_EQ(ReadMsr(0x611), (0xFFFF0000ull + 819200u) & 0xFFFFFFFFu);
}

TEST_F(PackagePowerTest, LimitRegisterStoresWritesUntilLocked)
{
    WriteMsr(0x610, 0x0000864000008640ull);
    EXPECT_EQ(ReadMsr(0x610), 0x0000864000008640ull);
    // The default limits with bit 63 set, which is the lock.
    TheBoard().Configure(sim::ParseProfile(
        R"({ "extends": "default", "packagePower": { "powerLimit": "0x800087E8000083E8" } })"));
    WriteMsr(0x610, 0x0000864000008640ull);
    EXPECT_EQ(ReadMsr(0x610), 0x800087E8000083E8ull) << "a locked register ignores the write";
    EXPECT_EQ(TheBoard().Get<sim::PackagePower>().IgnoredLimitWrites(), 1u);
}

TEST_F(PackagePowerTest, ReadOnlyRegistersRefuseWrites)
{
    // 0x610 is left out because it accepts writes while unlocked. TakeErrors empties the list, so
    // each pass sees only its own error.
    for (std::uint32_t index : {0x606u, 0x611u, 0x614u}) {
        WriteMsr(index, 0);
        EXPECT_THAT(TheBoard().TakeErrors(), testing::ElementsAre(testing::HasSubstr("read only"))) << index;
    }
    EXPECT_EQ(ReadMsr(0x606), 0xA0E03u);
}

} // namespace

} // namespace package_power_test
