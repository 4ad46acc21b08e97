// Display texts of item ids and values. The id's type byte fixes the unit
// of raw values (frequency kHz shown in MHz, voltage mV, temperature tenths
// of a degree shown in °C, fan speed rpm), but for a few items whose unit
// is their own (power W, a frequency in MHz); the scale code of minimum is a
// power of ten applied to raw values before the unit (x0.01 turns the
// hundredths of a millivolt of a regulator voltage into mV). Frequencies
// are kHz already: a negative scale code does not apply to them.
#ifndef TOOLS_ITEM_FORMAT_ITEM_FORMAT_H
#define TOOLS_ITEM_FORMAT_ITEM_FORMAT_H

#include <cstdint>
#include <optional>
#include <string>

#include "tools/item_format/item_view.h"

namespace itemhost {

// "0x%08X".
std::string FormatId(uint32_t id);

// The scale code as a factor: 0 "x1", 0xFF "x0.1", 0xFE "x0.01", 2 "x100".
std::string FormatScale(int8_t scale);

// The unit's symbol ("MHz", "mV", "°C", "rpm", "W"), empty for none.
std::string UnitSymbol(ValueUnit unit);

// The scale code where it applies to this item's raw values (0 for a
// negative code on a frequency).
int EffectiveScale(const ItemDescriptor &descriptor);

// The power of ten from a raw value of this item to the number shown in
// its unit: the scale code where it applies plus the unit's own step.
int ShownExponent(const ItemDescriptor &descriptor);

// A raw value in the item's unit: "75.0 °C", "40.000 MHz", "-500 mV"; the
// number has as many decimals as the raw unit resolves.
std::string FormatQuantity(const ItemDescriptor &descriptor, int64_t raw);
// The same without the unit, and as a number for machine output.
std::string FormatNumber(const ItemDescriptor &descriptor, int64_t raw);
double ShownNumber(const ItemDescriptor &descriptor, int64_t raw);

// The raw value behind range index k: minimum + k * step.
int64_t RangeRaw(const ItemDescriptor &descriptor, uint32_t index);

// The value word of a get, decoded by the item's kind.
struct ValueReading {
    uint32_t word = 0;                 // what the item answered (an index for ranges and options)
    std::optional<int64_t> raw;        // plain and range values: the raw value
    std::optional<std::string> option; // option lists: the option's name (raw bytes)
    std::optional<bool> on;            // switches
    bool valid = true;                 // false: index past count, or an empty option slot
};
ValueReading ReadValue(const ItemView &item, uint32_t word);

// The value word as people read it: a plain or range value in its unit,
// the option's name (escaped), "on" or "off"; an index outside the item's
// values "index k (out of range)", an empty option slot "index k (empty)".
std::string FormatValue(const ItemView &item, uint32_t word);

// What a set may give: "40.000..538.000 MHz" for a range, "one of Auto,
// Manual" for a list (empty slots left out), "on or off", "a number".
std::string FormatDomain(const ItemView &item);

} // namespace itemhost

#endif
