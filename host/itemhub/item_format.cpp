/*
 * Turns ids and value words into display text using integer arithmetic alone, so no floating-point
 * rounding can creep in. FormatValue picks a form by the item's kind; for a range it first gets
 * the raw value from RangeRaw. FormatQuantity then adds the scale code to the unit's own exponent,
 * and Decimal places the point.
 */
#include "item_format.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace itemhost {
namespace {

struct UnitText {
    ValueUnit unit;
    const char *suffix; // with its leading space
    int exponent;       // power of ten from the raw unit to the shown unit
    bool trimZeros;     // drop trailing fraction zeros
};

// TextOf falls back to the first row for a unit it can't find, so None has to stay first.
constexpr std::array<UnitText, 5> kUnitTexts{{
    {ValueUnit::None, "", 0, false},
    {ValueUnit::Frequency, " MHz", -3, true},
    {ValueUnit::Voltage, " mV", 0, false},
    {ValueUnit::Temperature, " \u00B0C", -1, false},
    {ValueUnit::FanSpeed, " rpm", 0, false},
}};

const UnitText &TextOf(ValueUnit unit)
{
    for (const UnitText &entry : kUnitTexts) {
        if (entry.unit == unit)
            return entry;
    }
    return kUnitTexts[0];
}

// mantissa * 10^exponent in plain decimal notation.
std::string Decimal(int64_t mantissa, int exponent, bool trimZeros)
{
    const bool negative = mantissa < 0;
    // Negating in unsigned arithmetic keeps the most negative int64_t well defined.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(mantissa) : static_cast<uint64_t>(mantissa);
    for (; exponent > 0; --exponent)
        magnitude *= 10;
    std::string digits = std::to_string(magnitude);
    // The loop above has brought a positive exponent down to 0, so the negation can't go below
    // zero.
    const size_t decimals = static_cast<size_t>(-exponent);
    if (decimals > 0) {
        // Pads with zeros so that a digit stands before the point: mantissa 5 with exponent -3
        // becomes "0005", then "0.005".
        if (digits.size() <= decimals)
            digits.insert(0, decimals + 1 - digits.size(), '0');
        digits.insert(digits.size() - decimals, 1, '.');
        // Trimming happens only after a point was inserted, so it stops there at the latest and
        // leaves whole-number zeros alone: "100.000" becomes "100".
        if (trimZeros) {
            while (digits.back() == '0')
                digits.pop_back();
            if (digits.back() == '.')
                digits.pop_back();
        }
    }
    return negative ? "-" + digits : digits;
}

std::string WithNote(uint32_t value, const std::string &note)
{
    return std::to_string(value) + " (" + note + ")";
}

} // namespace

std::string FormatId(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", id);
    return text;
}

std::string FormatQuantity(uint32_t id, int8_t scale, int64_t raw)
{
    const UnitText &unit = TextOf(UnitOf(id));
    return Decimal(raw, scale + unit.exponent, unit.trimZeros) + unit.suffix;
}

std::string FormatScale(int8_t scale)
{
    if (scale >= 0)
        return "x1" + std::string(static_cast<size_t>(scale), '0');
    // Scale -2 needs one zero after the point, which gives "x0.01".
    return "x0." + std::string(static_cast<size_t>(-scale - 1), '0') + "1";
}

std::string UnitSymbol(ValueUnit unit)
{
    const char *suffix = TextOf(unit).suffix;
    return suffix[0] == ' ' ? suffix + 1 : suffix;
}

int64_t RangeRaw(const ItemDescriptor &descriptor, uint32_t index)
{
    // The sum is made in 64 bits so that a large index times step does not wrap. With minimum -500
    // and step 5, index 120 gives 100.
    return static_cast<int64_t>(MinimumRaw(descriptor.minimum)) +
           static_cast<int64_t>(index) * static_cast<int64_t>(descriptor.step);
}

std::string FormatValue(const ItemView &item, uint32_t value)
{
    const ItemDescriptor &d = item.raw;
    const int8_t scale = ScaleCode(d.minimum);
    switch (KindOf(item)) {
    case ValueKind::Plain: {
        // Readings of a unit may be negative (temperatures, offsets);
        // values without a unit are shown as the unsigned word.
        const int64_t raw = UnitOf(d.id) == ValueUnit::None
                                ? static_cast<int64_t>(value)
                                : static_cast<int64_t>(static_cast<int32_t>(value));
        return FormatQuantity(d.id, scale, raw);
    }
    case ValueKind::Range:
        // Indexes run from 0 to count - 1. With minimum 5, step 1 and scale 2, index 3 is raw 8
        // and shows as 800 rpm.
        if (value >= d.count)
            return WithNote(value, "out of range");
        return WithNote(value, FormatQuantity(d.id, scale, RangeRaw(d, value)));
    case ValueKind::Options:
        if (value >= item.options.size())
            return WithNote(value, "out of range");
        return WithNote(value, item.options[value].value_or("null"));
    case ValueKind::Switch:
        if (value > 1)
            return WithNote(value, "out of range");
        return WithNote(value, value == 1 ? "on" : "off");
    }
    // Reached only if KindOf returns a kind that has no case above.
    return std::to_string(value);
}

} // namespace itemhost
