// Display texts of item ids and values, in the units the id's type byte
// names: frequency (raw kHz, shown in MHz), voltage (mV), temperature (raw
// tenths of a degree, shown in °C) and fan speed (rpm). The scale code of
// minimum multiplies raw values by a power of ten before the unit applies.
#ifndef HOST_ITEMHUB_ITEM_FORMAT_H
#define HOST_ITEMHUB_ITEM_FORMAT_H

#include <cstdint>
#include <string>

#include "item_view.h"

namespace itemhost {

// "0x%08X".
std::string FormatId(uint32_t id);

// A raw value of an item with this id and scale code in its unit:
// FormatQuantity(0x06030010, 0, 750) is "75.0 °C".
std::string FormatQuantity(uint32_t id, int8_t scale, int64_t raw);

// The scale code as a factor: 0 "x1", 0xFF "x0.1", 0xFE "x0.01", 2 "x100".
std::string FormatScale(int8_t scale);

// The unit's symbol ("MHz", "mV", "°C", "rpm"), empty for none.
std::string UnitSymbol(ValueUnit unit);

// The raw value behind range index k: minimum + k * step.
int64_t RangeRaw(const ItemDescriptor &descriptor, uint32_t index);

// The value word of a get as people read it: a plain value in its unit,
// "k (raw in unit)" for a range, "k (option)" for an option list (a null
// entry shows as "null"), "k (on|off)" for a switch; an index outside
// count shows "k (out of range)".
std::string FormatValue(const ItemView &item, uint32_t value);

} // namespace itemhost

#endif
