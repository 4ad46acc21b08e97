#include "tools/item_format/item_format.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tools/item_format/item_text.h"

namespace itemhost {
namespace {

struct UnitText {
    ValueUnit unit;
    const char *symbol;
    int shownExponent;  // power of ten from the raw unit to the shown unit
    bool negativeScale; // a negative scale code applies to raw values
};

constexpr std::array<UnitText, 9> kUnitTexts{{
    {ValueUnit::None, "", 0, true},
    {ValueUnit::Frequency, "MHz", -3, false},
    {ValueUnit::FrequencyMhz, "MHz", 0, true},
    {ValueUnit::FrequencyKhz, "kHz", 0, true},
    {ValueUnit::Voltage, "mV", 0, true},
    {ValueUnit::Temperature, "\u00B0C", -1, true},
    {ValueUnit::FanSpeed, "rpm", 0, true},
    {ValueUnit::Power, "W", 0, true},
    {ValueUnit::Current, "mA", 0, true},
}};

const UnitText &TextOf(ValueUnit unit)
{
    for (const UnitText &entry : kUnitTexts) {
        if (entry.unit == unit)
            return entry;
    }
    return kUnitTexts[0];
}

// mantissa * 10^exponent in plain decimal notation, with -exponent
// decimals when the exponent is negative.
std::string Decimal(int64_t mantissa, int exponent)
{
    const bool negative = mantissa < 0;
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude has no
    // signed counterpart.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(mantissa) : static_cast<uint64_t>(mantissa);
    for (; exponent > 0; --exponent)
        magnitude *= 10;
    std::string digits = std::to_string(magnitude);
    const auto decimals = static_cast<size_t>(-exponent);
    if (decimals > 0) {
        // Pads so that at least one digit stands before the point: mantissa -5 with exponent -2
        // gives "5", then "005", then "0.05", and the sign goes on last.
        if (digits.size() <= decimals)
            digits.insert(0, decimals + 1 - digits.size(), '0');
        digits.insert(digits.size() - decimals, 1, '.');
    }
    return negative ? "-" + digits : digits;
}

std::string Indexed(uint32_t word, const char *note)
{
    return "index " + std::to_string(word) + " (" + note + ")";
}

} // namespace

std::string FormatId(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", id);
    return text;
}

std::string FormatScale(int8_t scale)
{
    if (scale >= 0)
        return "x1" + std::string(static_cast<size_t>(scale), '0');
    // One zero fewer than the power, because the closing 1 takes the last decimal place: -2 gives
    // "x0.01".
    return "x0." + std::string(static_cast<size_t>(-scale - 1), '0') + "1";
}

std::string UnitSymbol(ValueUnit unit)
{
    return TextOf(unit).symbol;
}

int EffectiveScale(const ItemDescriptor &descriptor)
{
    const int scale = ScaleCode(descriptor.minimum);
    // Codes of zero and above apply to every unit; only a negative one depends on the unit's row.
    return scale >= 0 || TextOf(UnitOf(descriptor.id)).negativeScale ? scale : 0;
}

int ShownExponent(const ItemDescriptor &descriptor)
{
    // A temperature with scale code 0 gets -1, so raw 750 reads 75.0; a voltage with code -2 gets
    // -2, so raw 12345 reads 123.45.
    return EffectiveScale(descriptor) + TextOf(UnitOf(descriptor.id)).shownExponent;
}

std::string FormatNumber(const ItemDescriptor &descriptor, int64_t raw)
{
    return Decimal(raw, ShownExponent(descriptor));
}

std::string FormatQuantity(const ItemDescriptor &descriptor, int64_t raw)
{
    const std::string symbol = UnitSymbol(UnitOf(descriptor.id));
    return FormatNumber(descriptor, raw) + (symbol.empty() ? "" : " " + symbol);
}

// Built on FormatNumber, so a monitored voltage that FormatQuantity writes as "1.250 V" is 1250
// here, still in millivolts.
double ShownNumber(const ItemDescriptor &descriptor, int64_t raw)
{
    // Through the decimal text, so that 102.5 is the double nearest 102.5.
    return std::strtod(FormatNumber(descriptor, raw).c_str(), nullptr);
}

int64_t RangeRaw(const ItemDescriptor &descriptor, uint32_t index)
{
    // index * step fits 64 unsigned bits but not always 63: a descriptor
    // that claims such a range is shown at the largest value.
    const int64_t minimum = MinimumRaw(descriptor.minimum);
    const uint64_t offset = uint64_t{index} * descriptor.step;
    // The distance from minimum up to the largest int64_t. Unsigned wraparound keeps it right for
    // a negative minimum, where it exceeds the signed range: -500 leaves 500 more than the
    // maximum. The sum below relies on the same wraparound, so -500 plus an offset of 600 gives
    // 100.
    const uint64_t room = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - static_cast<uint64_t>(minimum);
    if (offset > room)
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(static_cast<uint64_t>(minimum) + offset);
}

ValueReading ReadValue(const ItemView &item, uint32_t word)
{
    const ItemDescriptor &d = item.raw;
    ValueReading reading;
    reading.word = word;
    switch (KindOf(item)) {
    // The word 0xFFFFFFCE is -50 for an item with a unit and 4294967246 for one without.
    case ValueKind::Plain:
        // Values with a unit may be negative (temperatures, offsets);
        // values without one are the unsigned word.
        reading.raw = UnitOf(d.id) == ValueUnit::None ? static_cast<int64_t>(word)
                                                      : static_cast<int64_t>(static_cast<int32_t>(word));
        break;
    case ValueKind::Range:
        reading.valid = word < d.count;
        if (reading.valid)
            reading.raw = RangeRaw(d, word);
        break;
    case ValueKind::Options:
        // The size test must come first, since it guards the subscript. An index past the list and
        // an empty slot both end up invalid here; FormatValue tells them apart.
        reading.valid = word < item.options.size() && item.options[word].has_value();
        if (reading.valid)
            reading.option = item.options[word];
        break;
    case ValueKind::Switch:
        reading.valid = word <= 1;
        if (reading.valid)
            reading.on = word == 1;
        break;
    }
    return reading;
}

std::string FormatValue(const ItemView &item, uint32_t word)
{
    const ValueReading reading = ReadValue(item, word);
    if (reading.raw)
        return FormatQuantity(item.raw, *reading.raw);
    if (reading.option)
        return EscapeText(*reading.option);
    if (reading.on)
        return *reading.on ? "on" : "off";
    // No field was filled, so the word is invalid; an index still inside the list can then only be
    // an empty slot.
    if (KindOf(item) == ValueKind::Options && word < item.options.size())
        return Indexed(word, "empty");
    return Indexed(word, "out of range");
}

std::string FormatDomain(const ItemView &item)
{
    const ItemDescriptor &d = item.raw;
    switch (KindOf(item)) {
    case ValueKind::Plain:
        return "a number";
    case ValueKind::Range: {
        const std::string symbol = UnitSymbol(UnitOf(d.id));
        // The last index is count - 1, so count must be at least 1: at 0 the index would wrap to
        // 0xFFFFFFFF. Both ends use FormatNumber, which keeps them in the unit of the symbol
        // appended once after them.
        std::string text = FormatNumber(d, RangeRaw(d, 0)) + ".." + FormatNumber(d, RangeRaw(d, d.count - 1));
        return symbol.empty() ? text : text + " " + symbol;
    }
    case ValueKind::Options: {
        std::string text = "one of ";
        bool first = true;
        for (const auto &option : item.options) {
            if (!option)
                continue;
            text += (first ? "" : ", ") + EscapeText(*option);
            first = false;
        }
        return first ? "no option (every slot is empty)" : text;
    }
    case ValueKind::Switch:
        return "on or off";
    }
    return "a number";
}

} // namespace itemhost
