// The value a user gives to a set, in the unit the item shows: a frequency
// as 102.5MHz, 102500kHz or 102.5 (MHz), a voltage as -500mV or 1.2V, a
// temperature as 75C, a switch as on or off, an option by its name
// (case-insensitive). With raw, the value word itself: the index of a range
// or an option list, or the plain value.
#ifndef TOOLS_ITEM_FORMAT_ITEM_VALUE_PARSER_H
#define TOOLS_ITEM_FORMAT_ITEM_VALUE_PARSER_H

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/item_format/item_view.h"

namespace itemhost {

// error is empty on success; otherwise it says what the item takes
// ("'1000MHz' is out of range: must be 40.000..538.000 MHz").
struct ParseResult {
    uint32_t value = 0;
    std::string error;
};

ParseResult ParseSetValue(const ItemView &item, std::string_view text, bool raw);

// A whole decimal or 0x-prefixed hexadecimal 32-bit number.
bool ParseNumber(std::string_view text, uint32_t &value);

} // namespace itemhost

#endif
