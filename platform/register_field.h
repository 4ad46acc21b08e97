// Register vocabulary: a bit field named once by its position and width,
// so callers read and change it without repeating masks.
#ifndef PLATFORM_REGISTER_FIELD_H
#define PLATFORM_REGISTER_FIELD_H

#include <stdint.h>

struct BitField {
    uint8_t lsb;
    uint8_t width;

    constexpr uint64_t Mask() const { return (width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1) << lsb; }
    constexpr uint64_t Get(uint64_t registerValue) const { return (registerValue & Mask()) >> lsb; }
    // registerValue with the field replaced by the low width bits of value.
    constexpr uint64_t Set(uint64_t registerValue, uint64_t value) const
    {
        return (registerValue & ~Mask()) | ((value << lsb) & Mask());
    }
    constexpr bool IsSet(uint64_t registerValue) const { return Get(registerValue) != 0; }
};

static_assert(BitField{28, 1}.Mask() == 0x10000000u);
static_assert(BitField{8, 7}.Set(0xFFFF, 0) == 0x80FF);
static_assert(BitField{0, 64}.Get(~uint64_t{0}) == ~uint64_t{0});

#endif
