// Descriptors: the words the builders give a row, and what a constructor's
// changes leave for the host to see.
#include "items/framework/descriptor_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "items/framework/registration.h"
#include "tests/items/framework/host_recorder.h"

namespace {

// Shared by the built words and the expected ones, because the test compares the options pointer
// itself and not the strings.
const char *const kTwoOptions[] = {"Disabled", "Enabled"};

// A builder's output next to the words it should equal. Words that an expected entry does not name
// keep their defaults and are compared too, so a builder that sets one too many fails.
struct BuilderCase {
    const char *label;
    DescriptorWords words;
    DescriptorWords expected;
};

// The minimum word holds a 24-bit two's complement value under a scale code in its top byte: 0x00
// for units, 0xFF for tenths, 0xFE for hundredths, 0x02 for hundreds. So -999 becomes 0xFFFC19,
// and -2 in hundredths becomes 0xFEFFFFFE. The upper limit of a reading is minimum + step * (count
// - 1): 200 + 2 * 100 = 400, and 10 + 10 * 2 = 30 without the scale code.
const BuilderCase kBuilderCases[] = {
    {"range at unit scale",
     Range("Ratio", {.minimum = 8, .step = 1, .count = 43}),
     {.name = "Ratio", .minimum = 8, .step = 1, .count = 43}},
    {"negative minimum at unit scale",
     Range("Offset", {.minimum = -999, .step = 1, .count = 1999}),
     {.name = "Offset", .minimum = 0x00FFFC19, .step = 1, .count = 1999}},
    {"tenths",
     Range("PPT", {.minimum = 0, .step = 5, .count = 10, .scale = Scale::kTenth}),
     {.name = "PPT", .minimum = 0xFF000000, .step = 5, .count = 10}},
    {"hundredths over a negative minimum",
     Range("Rail", {.minimum = -2, .step = 625, .count = 4, .scale = Scale::kHundredth}),
     {.name = "Rail", .minimum = 0xFEFFFFFE, .step = 625, .count = 4}},
    {"hundreds",
     Range("Graphics", {.minimum = 3, .step = 1, .count = 30, .scale = Scale::kHundred}),
     {.name = "Graphics", .minimum = 0x02000003, .step = 1, .count = 30}},
    {"reading: monitor flag and its range's ends as limits",
     Reading("Vcore", {.minimum = 200, .step = 2, .count = 101, .flags = ITEM_FLAG_DIRECT}),
     {.name = "Vcore",
      .flags = ITEM_FLAG_DIRECT | ITEM_FLAG_MONITOR,
      .minimum = 200,
      .step = 2,
      .count = 101,
      .lowerLimit = 200,
      .upperLimit = 400}},
    {"reading keeps its scale code out of the limits",
     Reading("Power", {.minimum = 10, .step = 10, .count = 3, .scale = Scale::kTenth, .defaultValue = 1}),
     {.name = "Power",
      .flags = ITEM_FLAG_MONITOR,
      .defaultValue = 1,
      .minimum = 0xFF00000A,
      .step = 10,
      .count = 3,
      .lowerLimit = 10,
      .upperLimit = 30}},
    {"options count their list",
     Options("Mode", kTwoOptions, ITEM_FLAG_DIRECT, 1),
     {.name = "Mode", .flags = ITEM_FLAG_DIRECT, .defaultValue = 1, .count = 2, .options = kTwoOptions}},
    {"switch", Switch("LED", 0, 1), {.name = "LED", .defaultValue = 1, .step = 1, .count = 2}},
    {"setting without a range", Setting("ASPM"), {.name = "ASPM"}},
};

class Builders : public testing::TestWithParam<BuilderCase> {};

// Compares the rows field by field rather than as one block, so a failure names the word that
// differs.
TEST_P(Builders, GiveTheRowsWords)
{
    const BuilderCase &c = GetParam();
    const DescriptorWords &w = c.words;
    const DescriptorWords &e = c.expected;
    EXPECT_STREQ(w.name, e.name) << c.label;
    EXPECT_EQ(w.flags, e.flags) << c.label;
    EXPECT_EQ(w.defaultValue, e.defaultValue) << c.label;
    EXPECT_EQ(w.minimum, e.minimum) << c.label;
    EXPECT_EQ(w.step, e.step) << c.label;
    EXPECT_EQ(w.count, e.count) << c.label;
    // Pointer equality: the row must refer to the caller's list, which therefore has to outlive
    // the row.
    EXPECT_EQ(w.options, e.options) << c.label;
    EXPECT_EQ(w.lowerLimit, e.lowerLimit) << c.label;
    EXPECT_EQ(w.upperLimit, e.upperLimit) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Cases, Builders, testing::ValuesIn(kBuilderCases));

// Most checks run at compile time, which also requires SignedMinimum and ScaleOf to stay
// constexpr.
TEST(MinimumWord, SignedReadingOfTheLowBits)
{
    static_assert(SignedMinimum(0x00FFFC19) == -999);
    static_assert(SignedMinimum(0xFEFFFFFE) == -2, "the scale code is not part of the value");
    // The two ends of the 24-bit range: 0x7FFFFF is the largest positive value, and one more sets
    // bit 23 and reads as the most negative.
    static_assert(SignedMinimum(0x007FFFFF) == 0x7FFFFF);
    static_assert(SignedMinimum(0x00800000) == -0x800000);
    static_assert(ScaleOf(0xFE000010) == Scale::kHundredth);
    // The scale code is added by one function and removed by the other, so a negative value
    // survives the round trip.
    EXPECT_EQ(SignedMinimum(EncodeMinimum(-1, Scale::kTenth)), -1);
}

// A constructor that replaces every changeable word after "reading the
// hardware": the minimum keeps the row's scale code.
class RangeFromHardware : public C_ITEM {
public:
    // The minimum and step come from the extra arguments of the registration step, which lets one
    // class serve a negative and a positive row.
    RangeFromHardware(const ItemDescriptor &d, int32_t minimum, uint32_t step) : C_ITEM(d)
    {
        // The result is kept in a public field, since a constructor has no return value through
        // which the test could see it.
        minimumTaken_ = SetMinimum(minimum);
        SetStep(step);
        SetCount(17);
        // Adds to the row's flags instead of replacing them; the test expects ITEM_FLAG_DIRECT to
        // remain beside it.
        AddFlags(ITEM_FLAG_LOCKED);
        SetDefault(4);
        SetUpperLimit(999);
    }
    bool minimumTaken_;
};

// A minimum outside 24 bits is refused and the row's minimum stays.
class RangeWithWideMinimum : public C_ITEM {
public:
    explicit RangeWithWideMinimum(const ItemDescriptor &d) : C_ITEM(d)
    {
        // One above 0x7FFFFF, the largest value a signed 24-bit minimum can hold. Stored anyway,
        // it would read back as -0x800000.
        minimumTaken_ = SetMinimum(0x800000);
    }
    bool minimumTaken_;
};

constexpr ItemKey kNegative = ItemKey{0x7F020001};
constexpr ItemKey kPositive = ItemKey{0x7F020002};
constexpr ItemKey kWide = ItemKey{0x7F020003};

// The rows start with words that differ from what the constructors set, so an unchanged word would
// be noticed. Their order is the order in which the test indexes the registered descriptors.
constexpr RegistrationStep kSteps[] = {
    RegisteredItem<kNegative, RangeFromHardware, -250, 5u>(
        Range("Negative",
              {.minimum = 0, .step = 1, .count = 2, .scale = Scale::kHundredth, .flags = ITEM_FLAG_DIRECT})),
    RegisteredItem<kPositive, RangeFromHardware, 800, 10u>(
        Range("Positive", {.minimum = 1, .step = 1, .count = 2, .scale = Scale::kTenth})),
    RegisteredItem<kWide, RangeWithWideMinimum>(
        Range("Wide", {.minimum = 7, .count = 1, .scale = Scale::kHundred})),
};
// The step and registered counts match the three rows of kSteps, all of which register an item,
// and the group equals the top byte of their keys.
constexpr RegistrationChain kChain =
    ChainOf({.group = 0x7F, .steps = 3, .registered = 3, .silent = 0}, kSteps);

// Checks both views of a changed item: the descriptor the host received and the getters of the
// object left in its ItemSlot.
TEST(DescriptorChanges, TheHostSeesWhatTheConstructorSet)
{
    InFreshProcess([] {
        RunRegistrationChain(kChain);
        const std::vector<ItemDescriptor> registered = RegisteredDescriptors();
        // Stops before the indexing below if a row did not register.
        ASSERT_EQ(registered.size(), 3u);

        const ItemDescriptor &negative = registered[0];
        // -250 in 24 bits is 0xFFFF06. The constructor passed only the value, and the scale code
        // came from the row.
        EXPECT_EQ(negative.minimum, 0xFEFFFF06u) << "-250 under the row's scale code 0xFE";
        EXPECT_EQ(negative.step, 5u);
        EXPECT_EQ(negative.count, 17u);
        EXPECT_EQ(negative.flags, ITEM_FLAG_DIRECT | ITEM_FLAG_LOCKED);
        EXPECT_EQ(negative.defaultValue, 4u);
        EXPECT_EQ(negative.upperLimit, 999u);
        // 800 is 0x320, under the tenths code 0xFF of this row.
        EXPECT_EQ(registered[1].minimum, 0xFF000320u);

        // The cast is unchecked, so the class named here must be the one registered under that
        // key.
        const auto *item = static_cast<const RangeFromHardware *>(ItemSlot<kNegative>);
        EXPECT_TRUE(item->minimumTaken_);
        EXPECT_EQ(item->GetSignedMinimum(), -250);
        EXPECT_EQ(item->GetMinimum(), 0xFFFF06u) << "the module's own arithmetic keeps bits 23-0";

        EXPECT_FALSE(static_cast<const RangeWithWideMinimum *>(ItemSlot<kWide>)->minimumTaken_);
        // The row's minimum of 7 and its code 0x02 are both intact after the refusal.
        EXPECT_EQ(registered[2].minimum, 0x02000007u);
    });
}

} // namespace
