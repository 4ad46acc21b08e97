// Bit fields refuse what does not fit and keep the bits they do not own.
#include "platform/register_field.h"

#include <gtest/gtest.h>

#include <stdint.h>

namespace {

// One attempt to set a field, given as lowest bit and width: {8, 7} covers bits 8 to 14, mask
// 0x7F00.
struct SetCase {
    const char *label;
    BitField field;
    uint64_t before;
    uint64_t value;
    bool taken;
    uint64_t after; // equal to before when refused
};

// Clearing {8, 7} in 0xFFFF leaves 0x80FF. Writing 0x13 to a four-bit field must fail rather than
// store 3. The 64-bit row guards the mask calculation, since shifting a 64-bit value by 64 is
// undefined in C++.
const SetCase kSetCases[] = {
    {"clears a field, keeps the others", {8, 7}, 0xFFFF, 0, true, 0x80FF},
    {"largest value of the field", {8, 7}, 0, 0x7F, true, 0x7F00},
    {"one past the largest is refused", {8, 7}, 0x1234, 0x80, false, 0x1234},
    {"a wide value is not cut to a valid one", {0, 4}, 0xA0, 0x13, false, 0xA0},
    {"one bit", {28, 1}, 0, 1, true, 0x10000000},
    {"one bit refuses 2", {28, 1}, 0, 2, false, 0},
    {"top bits of a 64-bit register", {56, 8}, 0x00FFFFFFFFFFFFFF, 0xAB, true, 0xABFFFFFFFFFFFFFF},
    {"whole register", {0, 64}, 1, ~uint64_t{0}, true, ~uint64_t{0}},
};

class BitFieldSet : public testing::TestWithParam<SetCase> {};

TEST_P(BitFieldSet, ReplacesOnlyTheFieldOrRefuses)
{
    const SetCase &c = GetParam();
    uint64_t word = c.before;
    EXPECT_EQ(c.field.Set(&word, c.value), c.taken) << c.label;
    EXPECT_EQ(word, c.after) << c.label;
    // A refused value was never stored, so reading it back makes sense only after success.
    if (c.taken) {
        EXPECT_EQ(c.field.Get(word), c.value) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BitFieldSet, testing::ValuesIn(kSetCases));

TEST(BitField, AFieldBeyondANarrowRegisterIsRefused)
{
    uint32_t word = 0x12345678;
    // The value 1 would fit the field itself, so the refusal can come only from the width of the
    // register: 28 + 8 is more than 32.
    EXPECT_FALSE((BitField{28, 8}.Set(&word, 1))) << "bits 28-35 do not lie in 32 bits";
    EXPECT_EQ(word, 0x12345678u);
    uint8_t byte = 0xF0;
    EXPECT_TRUE((BitField{0, 4}.Set(&byte, 0x5)));
    EXPECT_EQ(byte, 0xF5);
    EXPECT_FALSE((BitField{4, 4}.Set(&byte, 0x10)));
    EXPECT_EQ(byte, 0xF5);
}

TEST(BitField, GetAndMask)
{
    // Checked while compiling, which also proves that these members can be used in constant
    // expressions. In the third, 0x1A2B3C shifted down by 8 is 0x1A2B, and its low byte is 0x2B.
    static_assert(BitField{28, 1}.Mask() == 0x10000000u);
    static_assert(BitField{0, 64}.Get(~uint64_t{0}) == ~uint64_t{0});
    static_assert(BitField{8, 8}.Get(0x1A2B3C) == 0x2B);
    static_assert(BitField{17, 3}.Max() == 7);
    EXPECT_TRUE((BitField{4, 1}.IsSet(0x10)));
    EXPECT_FALSE((BitField{4, 1}.IsSet(0xEF)));
}

} // namespace
