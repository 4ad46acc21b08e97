// The package power items on the simulated processor: what reached the
// RAPL registers, what the firmware stored and what the host got.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/devices/package_power/package_power.h"
#include "tests/items/cpu/cpu_item_calls.h"
#include "tests/support/fresh_process.h"

namespace {

// Bits 15 and 47 enable the first and the second power limit, PL1 in the register's low half and
// PL2 in its high half.
constexpr uint64_t kEnables = uint64_t{1} << 47 | uint64_t{1} << 15;

std::string PackagePower(const std::string &members)
{
    return R"("packagePower": {)" + members + "}";
}

// The AP data variable's fields as the firmware holds them at load.
std::string ApData(const std::string &fields)
{
    // Makes the whole "variables" section with this one variable in it. A scenario that needs a
    // second variable has to write the section out itself.
    return R"("variables": [{"name": "VARSTORE_OCMR_SETTINGS_AP_DATA_NAME",
        "guid": "A3A3B874-7636-4182-BA1E-F52C584494E3", "fields": [)" +
           fields + "]}]";
}

uint64_t Limits(sim::Board &board)
{
    return board.Get<sim::PackagePower>().PowerLimit();
}

// Builds an expected register value from limits in register units, not watts. With both at 800
// (0x320) it gives 0x0000832000008320. The last argument holds bits that a write must leave as
// they were.
uint64_t LimitsOf(uint64_t pl1, uint64_t pl2, uint64_t others = 0)
{
    return others | kEnables | pl2 << 32 | pl1;
}

uint32_t ApField(sim::Board &board, uint32_t offset)
{
    return StoredField(board, u"VARSTORE_OCMR_SETTINGS_AP_DATA_NAME", offset);
}

TEST(PackagePowerItems, LimitAndFlagReadTheLimitRegisterInWatts)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule(PackagePower(R"("powerLimit": "0x000084B0000083E8")"));
        EXPECT_EQ(HostGet<ItemKey::kPptLimit>().value, 150u);
        EXPECT_EQ(HostGet<ItemKey::kPptPsFlag>().value, 0u) << "PL1 125 is configured, PL2 150 is not";
        EXPECT_EQ(Traces(board), (std::vector<std::string>{
                                     "PowerUnit1:3\r\n", "PowerUnit2:8\r\n", "PowerLimitInteger1:1000\r\n",
                                     "PowerLimitInteger2:125\r\n", "PowerLimitInteger3:1200\r\n",
                                     "PowerLimitInteger4:150\r\n", "Get item PL2[W]:150\r\n",
                                     // "PPT PS Flag"
                                     "PowerUnit1:3\r\n", "PowerUnit2:8\r\n", "PowerLimitInteger1:1000\r\n",
                                     "PowerLimitInteger2:125\r\n", "PowerLimitInteger3:1200\r\n",
                                     "PowerLimitInteger4:150\r\n", "PP1[W]:125\r\n", "PP2[W]:150\r\n"}));
        EXPECT_EQ(HostGet<ItemKey::kPptCtrl>().value, 0u);
        EXPECT_TRUE(board.Log().Select({sim::AccessKind::kMsrWrite}).empty());
    });
}

struct LimitCase {
    uint32_t watts;
    uint64_t units; // both limits, after clamping
};

TEST(PackagePowerItems, LimitSetProgramsBothLimitsClampedToThePackagesRange)
{
    // PU 3 (8 units per watt), minimum 40 W (320 units), maximum 200 W (1600 units).
    const LimitCase cases[] = {
        {200, 0x640}, {300, 0x640}, {100, 800}, {10, 320}, {0x2000, 0x640}, {0xFFFFFFFF, 0x640},
    };
    InFreshProcess([&cases] {
        sim::Board &board = LoadModule(PackagePower(R"("powerLimit": "0x00FF0000FFFF0000",
            "powerInfo": "0x0000064001400000")"));
        for (const LimitCase &c : cases) {
            EXPECT_EQ(HostSet<ItemKey::kPptLimit>(c.watts, 0).result, ITEM_RESULT_OK) << c.watts;
            EXPECT_EQ(Limits(board), LimitsOf(c.units, c.units, 0x00FF0000FFFF0000)) << c.watts;
        }
        EXPECT_EQ(HostSet<ItemKey::kPptLimit>(0).result, ITEM_RESULT_OK);
        EXPECT_EQ(Limits(board), LimitsOf(125 * 8, 0x640, 0x00FF0000FFFF0000)) << "the configured limits";
    });
}

// A power unit that converts no wattage (PU 0, or past 7 bits of units per
// watt) writes nothing, and the set says so.
TEST(PackagePowerItems, UnusablePowerUnitsWriteNothingAndFailTheSet)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule(PackagePower(R"("powerUnit": "0xA0E00")"));
        EXPECT_EQ(HostGet<ItemKey::kPptLimit>().value, 0u);
        const uint64_t before = Limits(board);
        for (const uint32_t unit : {0xA0E00u, 0xA0E08u}) {
            board.Get<sim::PackagePower>().SetPowerUnit(unit);
            board.Log().Clear();
            EXPECT_EQ(HostSet<ItemKey::kPptLimit>(100).result, ITEM_RESULT_FAILED) << std::hex << unit;
            EXPECT_EQ(HostSet<ItemKey::kPptLimit>(0).result, ITEM_RESULT_FAILED) << std::hex << unit;
            EXPECT_TRUE(board.Log().Select({sim::AccessKind::kMsrWrite}).empty()) << std::hex << unit;
            EXPECT_EQ(Limits(board), before);
        }
    });
}

TEST(PackagePowerItems, LockedLimitRegisterIgnoresTheWriteAndTheSetFails)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule(PackagePower(R"("powerLimit": "0x800087E8000083E8")"));
        EXPECT_EQ(HostSet<ItemKey::kPptLimit>(100).result, ITEM_RESULT_FAILED);
        EXPECT_EQ(Limits(board), 0x800087E8000083E8ull);
        EXPECT_EQ(board.Get<sim::PackagePower>().IgnoredLimitWrites(), 1u);
        EXPECT_EQ(HostSet<ItemKey::kPptCtrl>(1).result, ITEM_RESULT_FAILED)
            << "the power-saving limit failed too";
        EXPECT_EQ(HostSet<ItemKey::kPptCtrl>(0).result, ITEM_RESULT_OK)
            << "the register holds the configured limits";
    });
}

struct PowerSavingCase {
    const char *what;
    std::string sections;
    uint32_t watts; // 0: no power-saving limit
};

TEST(PackagePowerItems, PowerSavingLimitFromTheTable)
{
    const PowerSavingCase cases[] = {
        {"8 + 16 cores, generation 1", "", 70},
        {"8 + 8 cores, generation 2",
         ApData(R"({"offset": 16, "label": "g", "value": 2}, {"offset": 18, "label": "a", "value": 8})"), 80},
        {"6 + 8 cores",
         ApData(R"({"offset": 17, "label": "c", "value": 6}, {"offset": 18, "label": "a", "value": 8})"), 70},
        {"generation 3", ApData(R"({"offset": 16, "label": "g", "value": 3})"), 0},
        {"locked processor", R"("cpu": {"msr": [{"index": "0x194", "value": 0}]})", 0},
        {"6 + 16 cores", ApData(R"({"offset": 17, "label": "c", "value": 6})"), 0},
    };
    for (const PowerSavingCase &c : cases) {
        InFreshProcess([&c] {
            sim::Board &board = LoadModule(c.sections);
            const uint64_t before = Limits(board);
            EXPECT_EQ(HostSet<ItemKey::kPptCtrl>(1, 0).result, ITEM_RESULT_OK) << c.what;
            EXPECT_EQ(ApField(board, 19), 1u) << c.what << ": the mode is stored";
            EXPECT_EQ(HostGet<ItemKey::kPptCtrl>().value, 1u) << c.what;
            EXPECT_EQ(Limits(board), c.watts != 0 ? LimitsOf(c.watts * 8, c.watts * 8) : before) << c.what;
            if (c.watts != 0) {
                EXPECT_EQ(HostGet<ItemKey::kPptPsFlag>().value, 1u) << c.what;
            }
        });
    }
}

TEST(PackagePowerItems, ControlOffRestoresTheConfiguredLimits)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        HostSet<ItemKey::kPptLimit>(200);
        EXPECT_EQ(HostGet<ItemKey::kPptPsFlag>().value, 0u);
        EXPECT_EQ(HostSet<ItemKey::kPptCtrl>(0x100).result, ITEM_RESULT_OK) << "the low byte: 0";
        EXPECT_EQ(Limits(board), LimitsOf(1000, 2024));
        EXPECT_EQ(HostGet<ItemKey::kPptPsFlag>().value, 1u);
        EXPECT_EQ(HostSet<ItemKey::kPptCtrl>(2).result, ITEM_RESULT_OK);
        EXPECT_EQ(ApField(board, 19), 2u);
        EXPECT_EQ(Limits(board), LimitsOf(1000, 2024)) << "mode 2 changes no limit";
    });
}

TEST(PackagePowerItems, SavedModeReappliesThePowerSavingLimitAtLoad)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule(ApData(R"({"offset": 19, "label": "m", "value": 1})"));
        EXPECT_EQ(Limits(board), LimitsOf(560, 560));
        EXPECT_EQ(HostGet<ItemKey::kPptCtrl>().value, 1u);
    });
}

TEST(PackagePowerItems, FixedLimitAtLoadClearsAndStoresTheSavedMode)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule(R"("variables": [
            {"name": "VARSTORE_OCMR_SETTINGS_AP_DATA_NAME", "guid": "A3A3B874-7636-4182-BA1E-F52C584494E3",
             "fields": [{"offset": 19, "label": "m", "value": 1}]},
            {"name": "VARSTORE_OCMR_SETTINGS_NAME", "guid": "A3A3B874-7636-4182-BA1E-F52C584494E3",
             "fields": [{"offset": 1106, "size": 2, "label": "PL2 fixed", "value": 200}]}])");
        EXPECT_EQ(ApField(board, 19), 0u);
        EXPECT_EQ(HostGet<ItemKey::kPptCtrl>().value, 0u);
        EXPECT_EQ(Limits(board), 0x000087E8000083E8ull) << "no power-saving limit applied";
    });
}

// The samples below stop the tick count's own advance, so that the energy
// counter and the tick count are read at the same virtual time.
sim::Board &LoadForSamples(const std::string &sections = "")
{
    sim::Board &board = LoadModule(sections);
    // With a quantum of 0 the time moves only through Sleep and Advance, which makes the intervals
    // below exact.
    board.Clock().SetQuantum(0);
    return board;
}

TEST(PackagePowerItems, ValueMeasuresOneSecondFirstThenTheTimeSinceTheLastSample)
{
    InFreshProcess([] {
        sim::Board &board = LoadForSamples();
        const uint64_t start = board.Clock().Now();
        const ItemStatus first = HostGet<ItemKey::kPptValue>();
        EXPECT_EQ(first.result, ITEM_RESULT_OK);
        EXPECT_EQ(first.value, 450u) << "45 W";
        EXPECT_EQ(board.Clock().Now() - start, 1000u) << "one Sleep of a second";
        // 100 W for 500 ms: the counter advances by 16384 x 50.
        board.Get<sim::PackagePower>().SetPackagePower(sim::Signal::Constant(100));
        board.Clock().Advance(500);
        board.Debug().Clear();
        EXPECT_EQ(HostGet<ItemKey::kPptValue>().value, 1000u);
        EXPECT_EQ(Traces(board).size(), 11u);
        EXPECT_EQ(Traces(board)[5], "EnergyInterval:819200\r\n");
        EXPECT_EQ(Traces(board)[9],
                  "EnergyInterval2 x 1000 / (PowerUnit x DelayTime), one division:1000\r\n");
        EXPECT_EQ(Traces(board).back(), "Get item PPT Value[W]:1000\r\n");
        board.Clock().SetQuantum(1);
    });
}

TEST(PackagePowerItems, ValueAcrossTheCountersWrapAndTwoGetsInOneMillisecond)
{
    InFreshProcess([] {
        sim::Board &board =
            LoadForSamples(PackagePower(R"("energyStart": "0xFFF00000", "packageWatts": 65)"));
        EXPECT_EQ(HostGet<ItemKey::kPptValue>().value, 650u) << "the first second crosses 2^32";
        board.Clock().Advance(2000);
        EXPECT_EQ(HostGet<ItemKey::kPptValue>().value, 650u) << "and the next samples";
        board.Get<sim::PackagePower>().SetPackagePower(sim::Signal::Constant(90));
        const ItemStatus again = HostGet<ItemKey::kPptValue>(7);
        EXPECT_EQ(again.value, 650u) << "no time passed: the last value";
        board.Clock().SetQuantum(1);
    });
}

TEST(PackagePowerItems, ValueOfAShortIntervalKeepsTheFractionsOfATenthOfAJoule)
{
    InFreshProcess([] {
        sim::Board &board = LoadForSamples();
        HostGet<ItemKey::kPptValue>();
        // 125 ms at 45 W: 5.625 J, whose 0.025 J the tenths of a joule
        // would drop before the division by the time (44.8 W).
        board.Clock().Advance(125);
        EXPECT_EQ(HostGet<ItemKey::kPptValue>().value, 450u);
        EXPECT_EQ(Traces(board).back(), "Get item PPT Value[W]:450\r\n");
        board.Clock().SetQuantum(1);
    });
}

// Ten times an interval above 2^32 / 10 units (26.2 kJ at 2^14 units per
// joule) needs 64 bits: 100 W for 300 s is 30 kJ.
TEST(PackagePowerItems, ValueOfAnIntervalAbove26KilojoulesKeeps64Bits)
{
    InFreshProcess([] {
        sim::Board &board = LoadForSamples();
        HostGet<ItemKey::kPptValue>();
        board.Get<sim::PackagePower>().SetPackagePower(sim::Signal::Constant(100));
        board.Clock().Advance(300000);
        board.Debug().Clear();
        EXPECT_EQ(HostGet<ItemKey::kPptValue>().value, 1000u);
        EXPECT_EQ(Traces(board)[5], "EnergyInterval:491520000\r\n");
        board.Clock().SetQuantum(1);
    });
}

TEST(PackagePowerItems, ValueIsZeroWithoutAnEnergyUnit)
{
    InFreshProcess([] {
        LoadForSamples(PackagePower(R"("powerUnit": "0xA0003")"));
        EXPECT_EQ(HostGet<ItemKey::kPptValue>().value, 0u);
    });
}

TEST(PackagePowerItems, ValueIsTheAverageSinceThePreviousSampleAndFollowsTheLoad)
{
    InFreshProcess([] {
        sim::Board &board = LoadForSamples(PackagePower(R"("packageWatts": 30)"));
        EXPECT_EQ(HostGet<ItemKey::kPptValue>().value, 300u);
        const uint64_t sampled = board.Clock().Now();
        // A load starts 4 s after the sample: 120 W from then on.
        board.Get<sim::PackagePower>().SetPackagePower(sim::Signal::Step(30, 120, sampled + 4000));
        board.Clock().Advance(5000);
        EXPECT_EQ(HostGet<ItemKey::kPptValue>().value, 480u) << "4 s at 30 W and 1 s at 120 W";
        board.Clock().Advance(1000);
        EXPECT_EQ(HostGet<ItemKey::kPptValue>().value, 1200u);
        board.Clock().SetQuantum(1);
    });
}

} // namespace
