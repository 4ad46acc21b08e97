/*
 * Turns numbers into zero-padded hex text.
 */
#include "sim/core/device.h"

#include <cstdio>

namespace sim {

std::string HexText(std::uint64_t value, int digits)
{
    // 64 bits need 19: prefix, 16 digits, terminator.
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

} // namespace sim
