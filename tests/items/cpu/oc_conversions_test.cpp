// The conversions between the mailbox's packed forms and millivolts,
// ratios and clock frequencies: worked values, and the edges where a value
// does not fit its field.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "chips/oc_conversions.h"

namespace {

// One conversion with its input; nothing expected means refused.
struct ConversionCase {
    const char *what;
    // All conversions are brought to this one signature so that they share a table. 64 bits hold
    // both the negative offsets and the full unsigned 32-bit range.
    std::optional<int64_t> (*convert)(int64_t);
    int64_t input;
    std::optional<int64_t> expected;
};

// Adapts a conversion that can refuse. The output starts as 0x5A5A, and a refusal counts as
// nullopt only if that value is still there. A refusal that changed the output yields -0xBAD,
// which no case expects, so the case fails.
template <class In, class Out, bool (*Convert)(In, Out *)>
std::optional<int64_t> Refusing(int64_t input)
{
    Out out = Out(0x5A5A);
    if (!Convert(In(input), &out))
        return out == Out(0x5A5A) ? std::nullopt : std::optional<int64_t>(-0xBAD);
    return int64_t(out);
}

// Adapts a conversion that returns its result directly and so has no way to refuse.
template <class In, class Out, Out (*Convert)(In)>
std::optional<int64_t> Total(int64_t input)
{
    return int64_t(Convert(In(input)));
}

// Minimum 8, count 76 and a largest ratio of 0xFF: index 75 gives 83, and index 76 is past the
// count.
bool RatioOfPerCoreItem(uint32_t index, uint32_t *ratio)
{
    return RatioFromIndex(index, 8, 76, 0xFF, ratio);
}

// The count of 200 is deliberately out of the way, so the seven-bit limit decides: index 119 gives
// 127, and index 120 would give 128.
bool RatioOfRingItem(uint32_t index, uint32_t *ratio)
{
    return RatioFromIndex(index, 8, 200, 0x7F, ratio);
}

// With a minimum of 0, index 0 would produce ratio 0, which is refused; index 1 gives 1.
bool RatioOverMinimumZero(uint32_t index, uint32_t *ratio)
{
    return RatioFromIndex(index, 0, 76, 0xFF, ratio);
}

// Both ends count: 85 - 36 + 1 = 50. A highest ratio below the minimum gives 1, not a wrapped
// difference.
uint32_t CountFrom36(uint32_t highest)
{
    return RatioCount(highest, 36);
}

// Ratio 45 is index 45 - 8 = 37. A ratio below 8 gives index 0.
uint32_t IndexFrom8(uint32_t ratio)
{
    return IndexFromRatio(ratio, 8);
}

constexpr auto kTargetToField = Refusing<uint32_t, uint32_t, VoltageTargetToField>;
constexpr auto kTargetFromField = Total<uint32_t, uint32_t, VoltageTargetFromField>;
// An offset field is 11 bits of two's complement. +1000 mV would be 1024 units, or 0x400, the very
// bits that stand for -1000 mV, which is why the range is lopsided.
constexpr auto kOffsetToField = Refusing<int32_t, uint32_t, VoltageOffsetToField>;
constexpr auto kOffsetFromField = Total<uint32_t, int32_t, VoltageOffsetFromField>;
constexpr auto kPerCoreRatio = Refusing<uint32_t, uint32_t, RatioOfPerCoreItem>;
constexpr auto kRingRatio = Refusing<uint32_t, uint32_t, RatioOfRingItem>;
constexpr auto kRatioOverZero = Refusing<uint32_t, uint32_t, RatioOverMinimumZero>;
constexpr auto kRatioCount = Total<uint32_t, uint32_t, CountFrom36>;
constexpr auto kRatioIndex = Total<uint32_t, uint32_t, IndexFrom8>;
// The clock is 40000 kHz plus 10 kHz per index, so 6000 gives 100000. Index 0x1999999A times 10
// exceeds 32 bits and would wrap to 4, so the count has to be checked on the index, not on the
// product.
constexpr auto kClockFromIndex = Refusing<uint32_t, uint32_t, BaseClockFromIndex>;
constexpr auto kClockIndex = Total<uint32_t, uint32_t, BaseClockIndex>;

// A target field counts 1/1024 V, rounded to the nearest: 1200 mV x 1.024 = 1228.8, stored as 1229
// and read back as 1200. 3999 mV gives 4095, the largest 12-bit value, and 4000 mV would need
// 4096. The inputs just inside and just outside each limit stand next to each other, so keep both
// when a limit changes.
const ConversionCase kCases[] = {
    {"target 0 is no target", kTargetToField, 0, 0},
    {"target 1 mV", kTargetToField, 1, 1},
    {"target 1000 mV", kTargetToField, 1000, 1024},
    {"target 1200 mV", kTargetToField, 1200, 1229},
    {"target 1920 mV", kTargetToField, 1920, 1966},
    {"target 3999 mV is the field's last", kTargetToField, 3999, 0xFFF},
    {"target 4000 mV would wrap to 0", kTargetToField, 4000, std::nullopt},
    {"target 4096 mV would wrap to a small target", kTargetToField, 4096, std::nullopt},
    {"target far past 32-bit products", kTargetToField, 0xFFFFFFFF, std::nullopt},
    {"target field 1 reads 1 mV", kTargetFromField, 1, 1},
    {"target field 1229 reads 1200 mV", kTargetFromField, 1229, 1200},
    {"target field 0xFFF reads 3999 mV", kTargetFromField, 0xFFF, 3999},
    {"target field keeps 12 bits", kTargetFromField, 0x1400, 1000},
    {"offset 0", kOffsetToField, 0, 0},
    {"offset -50 mV", kOffsetToField, -50, 0x7CD},
    {"offset +999 mV", kOffsetToField, 999, 0x3FF},
    {"offset +1000 mV would read back as -1000", kOffsetToField, 1000, std::nullopt},
    {"offset -999 mV", kOffsetToField, -999, 0x401},
    {"offset -1000 mV is the field's lowest", kOffsetToField, -1000, 0x400},
    {"offset -1001 mV", kOffsetToField, -1001, std::nullopt},
    {"offset of the lowest int", kOffsetToField, INT32_MIN, std::nullopt},
    {"offset field 0x7CD reads -50 mV", kOffsetFromField, 0x7CD, -50},
    {"offset field 0x400 reads -1000 mV", kOffsetFromField, 0x400, -1000},
    {"offset field 0x3FF reads +999 mV", kOffsetFromField, 0x3FF, 999},
    {"offset field 0x401 reads -999 mV", kOffsetFromField, 0x401, -999},
    {"per-core index 0 is the minimum", kPerCoreRatio, 0, 8},
    {"over a minimum of 0, index 0 would be ratio 0", kRatioOverZero, 0, std::nullopt},
    {"over a minimum of 0, index 1 is ratio 1", kRatioOverZero, 1, 1},
    {"per-core last index", kPerCoreRatio, 75, 83},
    {"per-core index past count", kPerCoreRatio, 76, std::nullopt},
    {"per-core index that would wrap a byte to 0", kPerCoreRatio, 248, std::nullopt},
    {"ring ratio 127 fits seven bits", kRingRatio, 119, 127},
    {"ring ratio 128 would spill into bit 7", kRingRatio, 120, std::nullopt},
    {"count from 36 to 85", kRatioCount, 85, 50},
    {"count when the highest is the minimum", kRatioCount, 36, 1},
    {"count when the hardware reports less than the minimum", kRatioCount, 20, 1},
    {"index of a ratio above the minimum", kRatioIndex, 45, 37},
    {"index of a ratio below the minimum", kRatioIndex, 5, 0},
    {"base clock index 6000 is 100 MHz", kClockFromIndex, 6000, 100000},
    {"base clock index 6250", kClockFromIndex, 6250, 102500},
    {"base clock last index", kClockFromIndex, 49800, 538000},
    {"base clock index past count", kClockFromIndex, 49801, std::nullopt},
    {"base clock index that would overflow", kClockFromIndex, 0x1999999A, std::nullopt},
    {"100 MHz reads as 6000", kClockIndex, 100000, 6000},
    {"102.5 MHz reads as 6250", kClockIndex, 102500, 6250},
    {"below 40 MHz reads as 0", kClockIndex, 39990, 0},
    {"above the range reads as its last index", kClockIndex, 1000000, 49800},
};

TEST(OcConversions, WorkedValuesAndEdges)
{
    for (const ConversionCase &c : kCases) {
        EXPECT_EQ(c.convert(c.input), c.expected) << c.what;
    }
}

TEST(OcConversions, VfWordRoundTripsAndRefusesAModeThatDoesNotFit)
{
    const VfSettings settings{
        .MaxOcRatio = 0x3A, .VoltageTargetMode = 1, .VoltageTarget = 1200, .VoltageOffset = -50};
    uint32_t word = 0;
    ASSERT_TRUE(PackVfSettings(settings, &word));
    // 1200 mV is 1229 units and -50 mV is 0x7CD. Unpacking rounds back to the same millivolts, so
    // the round trip loses nothing for these values.
    EXPECT_EQ(word, 0x3Au | 1229u << 8 | 1u << 20 | 0x7CDu << 21);
    const VfSettings back = UnpackVfSettings(word);
    EXPECT_EQ(back.MaxOcRatio, 0x3A);
    EXPECT_EQ(back.VoltageTargetMode, 1);
    EXPECT_EQ(back.VoltageTarget, 1200);
    EXPECT_EQ(back.VoltageOffset, -50);
    word = 0x1234;
    // Only the mode differs from the settings that packed above, so the refusal can come from
    // nothing else. Mode 2 needs two bits and would spill into the offset, and the caller's word
    // must stay as it was.
    VfSettings mode = settings;
    mode.VoltageTargetMode = 2;
    EXPECT_FALSE(PackVfSettings(mode, &word));
    EXPECT_EQ(word, 0x1234u);
}

} // namespace
