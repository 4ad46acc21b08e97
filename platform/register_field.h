// Register vocabulary: a bit field named once by its position and width,
// so callers read and change it without repeating masks. A value that does
// not fit its field is refused, never cut to the field's width.
#ifndef PLATFORM_REGISTER_FIELD_H
#define PLATFORM_REGISTER_FIELD_H

#include <stdint.h>

struct BitField {
    uint8_t lsb;
    uint8_t width;

    constexpr uint64_t Mask() const { return Max() << lsb; }
    // The largest value the field holds.
    constexpr uint64_t Max() const { return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }
    constexpr bool Fits(uint64_t value) const { return value <= Max(); }
    // True when the field lies inside a register of type Word.
    template <class Word>
    constexpr bool LiesIn() const
    {
        return width >= 1 && lsb + width <= 8 * sizeof(Word);
    }
    // True when Set on a Word register would take value.
    template <class Word>
    constexpr bool Accepts(uint64_t value) const
    {
        return LiesIn<Word>() && Fits(value);
    }

    constexpr uint64_t Get(uint64_t registerValue) const { return (registerValue & Mask()) >> lsb; }
    constexpr bool IsSet(uint64_t registerValue) const { return Get(registerValue) != 0; }

    // Replaces the field in *registerValue, keeping every other bit. A value
    // that does not fit, or a field beyond the register, is refused: false,
    // *registerValue unchanged.
    template <class Word>
    [[nodiscard]] constexpr bool Set(Word *registerValue, uint64_t value) const
    {
        static_assert(Word(~Word{0}) > Word{0}, "registers are unsigned words");
        if (!Accepts<Word>(value))
            return false;
        *registerValue = static_cast<Word>((uint64_t{*registerValue} & ~Mask()) | value << lsb);
        return true;
    }
};

#endif
