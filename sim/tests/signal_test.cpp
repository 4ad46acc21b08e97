// Signals over virtual time as a profile gives them: values at given
// times, integrals for counters fed by them, the range check and the
// messages of a bad signal.
#include <cstdint>
#include <string>

#include <gmock/gmock.h>

#include "sim/core/profile_reading.h"
#include "sim/core/signal.h"
#include "sim/core/virtual_clock.h"

namespace {

// The path "fan.rpm" is the prefix that error messages are expected to carry. The default range is
// wide enough to keep the range check out of the value and integral tests; BadSignalTest narrows
// it to 0 .. 5000.
sim::Signal Read(const std::string &text, double lowest = -1e12, double highest = 1e12)
{
    return sim::ReadSignal(sim::ParseProfileJson(text), "fan.rpm", lowest, highest);
}

struct ValueCase {
    const char *profile;
    std::uint64_t ms;
    double expected;
};

class SignalValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SignalValueTest, GivesTheValueAtTheTime)
{
    const auto &c = GetParam();
    EXPECT_DOUBLE_EQ(Read(c.profile).At(c.ms), c.expected) << c.profile << " at " << c.ms;
}

// Worked values: the 300 to 600 ramp at 2500 is 1500 of its 3000 ms in, so 300 + 300 * 0.5 = 450.
// With a duration of 0 the ramp still gives its start value at 0 and has jumped at 1. A step
// already has its new value at atMs itself. The sum at 5 is 100 + 0 + 5 = 105, at 20 it is 100 +
// 50 + 10 = 160, and an empty sum is 0.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SignalValueTest,
    ::testing::Values(
        ValueCase{"45", 123456, 45}, ValueCase{"\"0x2D\"", 0, 45}, ValueCase{"\"-12\"", 9, -12},
        ValueCase{"-7.5", 0, -7.5}, ValueCase{R"({ "constant": 3 })", 10, 3},
        // Flat before the start, linear over the duration, flat after.
        ValueCase{R"({ "ramp": { "from": 300, "to": 600, "startMs": 1000, "durationMs": 3000 } })", 0, 300},
        ValueCase{R"({ "ramp": { "from": 300, "to": 600, "startMs": 1000, "durationMs": 3000 } })", 2500,
                  450},
        ValueCase{R"({ "ramp": { "from": 300, "to": 600, "startMs": 1000, "durationMs": 3000 } })", 4000,
                  600},
        ValueCase{R"({ "ramp": { "from": 600, "to": 300, "durationMs": 100 } })", 1u << 31, 300},
        ValueCase{R"({ "ramp": { "from": 5, "to": 9, "durationMs": 0 } })", 0, 5},
        ValueCase{R"({ "ramp": { "from": 5, "to": 9, "durationMs": 0 } })", 1, 9},
        ValueCase{R"({ "step": { "before": 0, "after": 1, "atMs": 500 } })", 499, 0},
        ValueCase{R"({ "step": { "before": 0, "after": 1, "atMs": 500 } })", 500, 1},
        ValueCase{R"({ "sum": [ 100, { "step": { "before": 0, "after": 50, "atMs": 10 } },
                                     { "ramp": { "from": 0, "to": 10, "durationMs": 10 } } ] })",
                  5, 105},
        ValueCase{R"({ "sum": [ 100, { "step": { "before": 0, "after": 50, "atMs": 10 } },
                                     { "ramp": { "from": 0, "to": 10, "durationMs": 10 } } ] })",
                  20, 160},
        ValueCase{R"({ "sum": [] })", 20, 0},
        ValueCase{R"({ "noise": { "amplitude": 0, "seed": 3 } })", 77, 0}));

TEST(SignalTest, NoiseIsSeededHeldForAPeriodAndWithinItsAmplitude)
{
    // One signal comes from profile text and one from the factory with the same numbers, so
    // equality below shows that both routes lead to the same values.
    const auto noise = Read(R"({ "noise": { "amplitude": 5, "seed": 7, "periodMs": 100 } })");
    const auto again = sim::Signal::Noise(5, 7, 100);
    const auto other = sim::Signal::Noise(5, 8, 100);
    int differentFromOtherSeed = 0, changesBetweenPeriods = 0;
    double sum = 0;
    for (std::uint64_t period = 0; period < 1000; ++period) {
        const double value = noise.At(period * 100);
        EXPECT_LE(std::abs(value), 5.0);
        // Offset 99 is the last millisecond of a 100 ms period; offset 100, used below, is the
        // first of the next.
        EXPECT_EQ(noise.At(period * 100 + 99), value) << "one value for the whole period";
        EXPECT_EQ(again.At(period * 100 + 50), value) << "the seed decides the values";
        differentFromOtherSeed += other.At(period * 100) != value;
        changesBetweenPeriods += noise.At(period * 100 + 100) != value;
        sum += value;
    }
    EXPECT_GT(differentFromOtherSeed, 990);
    EXPECT_GT(changesBetweenPeriods, 990);
    // If the values are spread evenly over -5 .. 5, the mean of 1000 of them has a standard
    // deviation of about 0.09, so 0.5 catches a bias without tripping on chance.
    EXPECT_LT(std::abs(sum / 1000), 0.5) << "centred on 0";
}

struct IntegralCase {
    const char *profile;
    std::uint64_t from, to;
    double expected;
};

class SignalIntegralTest : public ::testing::TestWithParam<IntegralCase> {};

TEST_P(SignalIntegralTest, IsExact)
{
    const auto &c = GetParam();
    EXPECT_DOUBLE_EQ(Read(c.profile).Integral(c.from, c.to), c.expected) << c.profile;
}

// The ramp runs from 50 at 1500 to 60 at 1600, a mean of 55 over 100 ms. The step counts 5 ms at 2
// and 5 ms at 4, the millisecond at atMs belonging to the new value. A reversed range gives 0, not
// a negative integral.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SignalIntegralTest,
    ::testing::Values(
        IntegralCase{"10", 0, 1000, 10000}, IntegralCase{"10", 1000, 1000, 0},
        IntegralCase{"10", 2000, 1000, 0},
        // 0..1000 flat at 0, 1000..2000 the trapezoid, 2000..3000 flat at 100.
        IntegralCase{R"({ "ramp": { "from": 0, "to": 100, "startMs": 1000, "durationMs": 1000 } })", 0, 3000,
                     50000 + 100000},
        IntegralCase{R"({ "ramp": { "from": 0, "to": 100, "startMs": 1000, "durationMs": 1000 } })", 1500,
                     1600, 100 * 55},
        IntegralCase{R"({ "step": { "before": 2, "after": 4, "atMs": 10 } })", 5, 15, 5 * 2 + 5 * 4},
        IntegralCase{R"({ "sum": [ 1, { "step": { "before": 2, "after": 4, "atMs": 10 } } ] })", 0, 20,
                     20 + 20 + 40}));

TEST(SignalTest, NoiseIntegralIsTheSumOfItsPeriods)
{
    // With a period of 7 both ends fall inside a period: 3 lies in 0 .. 6, and 1003 is 2 ms past
    // 143 * 7 = 1001. The integral must therefore cut the first and last periods. The signal is
    // constant within each millisecond, so one sample per millisecond adds up to the integral but
    // for rounding.
    const auto noise = sim::Signal::Noise(40, 11, 7) + sim::Signal::Constant(60);
    double sampled = 0;
    for (std::uint64_t ms = 3; ms < 1003; ++ms) {
        sampled += noise.At(ms);
    }
    EXPECT_NEAR(noise.Integral(3, 1003), sampled, 1e-6);
}

TEST(SignalTest, EvaluatesAtTheVirtualClocksTime)
{
    sim::VirtualClock clock;
    clock.Reset(100);
    // From 0 to 1000 over 1000 ms, starting at 100: one unit per millisecond, so 333 ms after the
    // start it gives 333.
    const auto ramp = sim::Signal::Ramp(0, 1000, 100, 1000);
    EXPECT_EQ(ramp.RoundedAt(clock), 0);
    clock.Advance(333);
    EXPECT_DOUBLE_EQ(ramp.At(clock), 333);
    // Halves round away from zero, on both sides.
    EXPECT_EQ(sim::Signal::Constant(2.5).RoundedAt(0), 3);
    EXPECT_EQ(sim::Signal::Constant(-2.5).RoundedAt(0), -3);
}

TEST(SignalTest, ToJsonGivesTheProfileBack)
{
    // Compared as text, so each sits in the form dump gives: no spaces, keys in alphabetical
    // order.
    const char *texts[] = {
        "45",
        R"({"ramp":{"durationMs":3000,"from":300,"startMs":1000,"to":600.5}})",
        R"({"step":{"after":1,"atMs":500,"before":-3}})",
        R"({"noise":{"amplitude":5,"periodMs":100,"seed":7}})",
        R"({"sum":[100,{"noise":{"amplitude":5,"periodMs":1000,"seed":7}}]})",
    };
    for (const char *text : texts) {
        EXPECT_EQ(Read(text).ToJson().dump(), text);
    }
    EXPECT_EQ(Read(R"({ "constant": 4 })").ToJson().dump(), "4");
    EXPECT_TRUE(Read("4").IsConstant());
    EXPECT_FALSE(Read(texts[1]).IsConstant());
}

struct BadCase {
    const char *profile;
    const char *message;
};

class BadSignalTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSignalTest, IsRefusedNamingWhere)
{
    try {
        Read(GetParam().profile, 0, 5000);
        FAIL() << "accepted " << GetParam().profile;
    } catch (const sim::ProfileError &error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr(GetParam().message));
    }
}

// The check covers the whole span a signal can reach: 4000 plus or minus 1001 is 2999 .. 5001,
// refused for the upper end alone. Errors inside a nested signal name the place down to the list
// index, as in sum[1].
INSTANTIATE_TEST_SUITE_P(
    Profiles, BadSignalTest,
    ::testing::Values(
        BadCase{"6000", "fan.rpm: the signal can reach 6000 .. 6000, outside 0 .. 5000"},
        BadCase{"\"-1\"", "outside 0 .. 5000"},
        BadCase{R"({ "sum": [ 4000, { "noise": { "amplitude": 1001, "seed": 1 } } ] })",
                "can reach 2999 .. 5001"},
        BadCase{R"({ "ramp": { "from": 0, "to": 9000, "durationMs": 5 } })", "can reach 0 .. 9000"},
        BadCase{R"({ "ramp": { "from": 0, "to": 10 } })", "fan.rpm.ramp: missing key \"durationMs\""},
        BadCase{R"({ "step": { "before": 0, "after": 1, "at": 5 } })", "fan.rpm.step: unknown key \"at\""},
        BadCase{R"({ "noise": { "amplitude": 1, "seed": 1, "periodMs": 0 } })", "fan.rpm.noise.periodMs"},
        BadCase{R"({ "noise": { "amplitude": -1, "seed": 1 } })", "fan.rpm.noise.amplitude"},
        BadCase{R"({ "sine": { } })", "fan.rpm: unknown signal \"sine\""},
        BadCase{R"({ "constant": 1, "ramp": { } })", "fan.rpm: expected one of"},
        BadCase{R"({ "sum": 5 })", "fan.rpm.sum: expected a list"},
        BadCase{R"({ "sum": [ 1, { "constant": "x" } ] })", "fan.rpm.sum[1].constant"},
        BadCase{"true", "fan.rpm"}));

} // namespace
