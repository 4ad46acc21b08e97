// The Super I/O chip's GPIO pins: ten groups of eight behind logical
// devices 0x07, 0x08 and 0x09, a pin named by decimal group x 10 + bit.
// A pin number without a row in the group table is refused.
#ifndef CHIPS_SUPER_IO_GPIO_H
#define CHIPS_SUPER_IO_GPIO_H

#include <stdint.h>

struct SioGpioGroup {
    uint8_t device;
    uint8_t activation; // mask in register 0x30
    uint8_t direction;  // register: bit 1 = input, 0 = output
    uint8_t data;       // register: output level, reads back the pin level
};

inline constexpr SioGpioGroup kSioGpioGroups[10] = {
    {0x08, 0x02, 0xE0, 0xE1}, {0x08, 0x80, 0xF0, 0xF1}, {0x09, 0x01, 0xE0, 0xE1}, {0x09, 0x02, 0xE4, 0xE5},
    {0x09, 0x04, 0xF0, 0xF1}, {0x09, 0x08, 0xF4, 0xF5}, {0x07, 0x01, 0xF4, 0xF5}, {0x07, 0x02, 0xE0, 0xE1},
    {0x07, 0x04, 0xE4, 0xE5}, {0x07, 0x08, 0xE8, 0xE9},
};

// A pin that has a row: group 0-9, bit 0-7.
class SioPin {
public:
    constexpr SioPin() = default; // pin 0
    // False, and pin left alone, for a number without a row.
    static constexpr bool FromNumber(uint8_t number, SioPin *pin)
    {
        const uint8_t group = number / 10;
        const uint8_t bit = number % 10;
        if (bit > 7 || group > 9)
            return false;
        *pin = SioPin(number);
        return true;
    }

    constexpr uint8_t Number() const { return number_; }
    constexpr uint8_t Bit() const { return number_ % 10; }
    constexpr const SioGpioGroup &Group() const { return kSioGpioGroups[number_ / 10]; }

private:
    constexpr explicit SioPin(uint8_t number) : number_(number) {}
    uint8_t number_ = 0;
};

class OemLib {
public:
    // inOut non-zero: input; otherwise an output driven at level.
    static void ConfigSioGpio(uint8_t pin, uint8_t inOut, uint8_t level);
    // The pin's data bit; false for a pin without a row.
    static bool ReadSioGpioLevel(uint8_t pin);
};

#endif
